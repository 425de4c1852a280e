/*
 * Keeps the remembered passwords, latest first, as one binary registry value of the current user,
 * sealed with the Windows data protection functions. Load reads the value, unseals it and splits
 * the text at its NULs. Add runs the same way back: it loads the list, changes it, joins and seals
 * it and replaces the whole value. Failures are not reported: they end in an empty list or leave
 * the value as it was.
 */
#include "archiver/password/password_store.h"

#include <windows.h>
#include <dpapi.h>

#include <algorithm>
#include <memory>

#include "common/handles.h"
#include "common/system_library.h"

namespace tolvane::archiver::password {
namespace {

// crypt32.dll is loaded only when a password is to be remembered or read back: it is a
// large library (and under Wine pulls in more), not worth loading at every start.
struct Crypt32 {
    using Protect = BOOL(WINAPI*)(DATA_BLOB*, LPCWSTR, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD,
                                  DATA_BLOB*);
    using Unprotect = BOOL(WINAPI*)(DATA_BLOB*, LPWSTR*, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD,
                                    DATA_BLOB*);
    // Must stay the first member: members are initialised in the order declared, and the two below
    // look their functions up in it.
    LibraryHandle module = LoadSystemLibrary(L"crypt32.dll");
    Protect protect = module ? LibraryFunction<Protect>(module.get(), "CryptProtectData") : nullptr;
    Unprotect unprotect = module ? LibraryFunction<Unprotect>(module.get(), "CryptUnprotectData") : nullptr;

    // False when the library or either function is missing; callers then give up before using a
    // null pointer.
    bool usable() const { return protect && unprotect; }
};

// Wipes what it holds when it goes: plaintext passwords do not linger in freed memory.
class SecretBytes {
public:
    explicit SecretBytes(size_t size = 0) : bytes_(size) {}
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes() { ::SecureZeroMemory(bytes_.data(), bytes_.size()); }
    std::vector<uint8_t>& get() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Owns what the data protection functions return, which the caller must free with LocalFree. After
// a failed call the pointer is still null, and LocalFree accepts that.
struct LocalBlob {
    DATA_BLOB blob{};
    ~LocalBlob() { ::LocalFree(blob.pbData); }
};

// The passwords, each followed by a NUL, as UTF-16.
void Join(const std::vector<std::wstring>& passwords, SecretBytes& out) {
    std::vector<uint8_t>& bytes = out.get();
    for (const std::wstring& password : passwords) {
        const auto* data = reinterpret_cast<const uint8_t*>(password.c_str());
        // The + 1 takes in the NUL that c_str() ends with. "ab" and "c" become 6 + 4 = 10 bytes.
        bytes.insert(bytes.end(), data, data + (password.size() + 1) * sizeof(wchar_t));
    }
}

// Undoes Join: each NUL ends a password, so an empty one survives the round trip. Characters after
// the last NUL are dropped.
std::vector<std::wstring> Split(const uint8_t* data, size_t size) {
    std::vector<std::wstring> passwords;
    std::wstring current;
    // i + 1 < size leaves out an odd last byte, which is half a character.
    for (size_t i = 0; i + 1 < size; i += 2) {
        // Low byte first, as Join's copy of the characters lays them out on Windows.
        const wchar_t c = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        if (c != L'\0') {
            current += c;
            continue;
        }
        passwords.push_back(current);
        ::SecureZeroMemory(current.data(), current.size() * sizeof(wchar_t));
        current.clear();
    }
    return passwords;
}

// Asks twice: first without a buffer for type and size, then for the bytes. A missing key, a
// missing value and one of another type all give an empty result.
std::vector<uint8_t> ReadValue(const std::wstring& keyPath) {
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return {};
    const RegKey key(handle);
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(key.get(), kRememberedPasswordsValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_BINARY)
        return {};
    std::vector<uint8_t> bytes(size);
    // Fails too when the value has grown since its size was asked, as the buffer is then too
    // small.
    if (::RegQueryValueExW(key.get(), kRememberedPasswordsValue, nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS)
        return {};
    // The second call sets size to what it really copied, which may be less.
    bytes.resize(size);
    return bytes;
}

// Creates the key when it is not there yet, so the first password needs no preparation.
void WriteValue(const std::wstring& keyPath, const DATA_BLOB& blob) {
    HKEY handle = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                          nullptr) != ERROR_SUCCESS)
        return;
    const RegKey key(handle);
    ::RegSetValueExW(key.get(), kRememberedPasswordsValue, 0, REG_BINARY, blob.pbData, blob.cbData);
}

}  // namespace

// A store that cannot be read or written is as if empty: failing to remember a password
// is no reason to fail an extraction.
std::vector<std::wstring> RegistryPasswordStore::Load() {
    std::vector<uint8_t> stored = ReadValue(keyPath_);
    // Nothing stored means crypt32.dll need not be loaded.
    if (stored.empty()) return {};
    const Crypt32 crypt32;
    if (!crypt32.usable()) return {};
    DATA_BLOB in{static_cast<DWORD>(stored.size()), stored.data()};
    LocalBlob plain;
    // With CRYPTPROTECT_UI_FORBIDDEN the call fails where it would otherwise show a window.
    if (!crypt32.unprotect(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain.blob)) return {};
    // Split copies the characters out, so the unsealed block can be wiped at once; LocalFree would
    // not clear it.
    std::vector<std::wstring> passwords = Split(plain.blob.pbData, plain.blob.cbData);
    ::SecureZeroMemory(plain.blob.pbData, plain.blob.cbData);
    return passwords;
}

void RegistryPasswordStore::Add(const std::wstring& password) {
    std::vector<std::wstring> passwords = Load();
    // Erasing before inserting keeps the list free of doubles and puts the latest first: adding b
    // to a, b gives b, a. When Load gave nothing, the new value holds this password alone.
    std::erase(passwords, password);
    passwords.insert(passwords.begin(), password);
    const Crypt32 crypt32;
    if (!crypt32.usable()) return;
    SecretBytes plain;
    Join(passwords, plain);
    // From here only the joined bytes are needed, and SecretBytes wipes those on every way out.
    for (std::wstring& p : passwords) ::SecureZeroMemory(p.data(), p.size() * sizeof(wchar_t));
    DATA_BLOB in{static_cast<DWORD>(plain.get().size()), plain.get().data()};
    LocalBlob sealed;
    // The text is a description stored along with the sealed data; Load passes null where it would
    // be returned.
    if (!crypt32.protect(&in, L"Tolvane archiver passwords", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                         &sealed.blob))
        return;
    WriteValue(keyPath_, sealed.blob);
}

// Deletes the value and leaves the key. When either is missing there is nothing to forget, so no
// result is checked further.
void RegistryPasswordStore::ForgetAll() {
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS) return;
    const RegKey key(handle);
    ::RegDeleteValueW(key.get(), kRememberedPasswordsValue);
}

}  // namespace tolvane::archiver::password
