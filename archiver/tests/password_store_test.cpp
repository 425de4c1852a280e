// Remembered passwords through DPAPI and the registry, under a key of the test's own that
// is removed afterwards: never the user's real settings.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "archiver/password/password_store.h"

namespace tolvane::archiver {
namespace {

// The registry key a test works under, named after the process id so that test processes running
// at the same time do not share one. The store gets its path, while RawValue and SetRawValue reach
// the same value without going through the store. Declare it before the store, so that it is
// destroyed after it.
class TestKey {
public:
    // Clears what an earlier process with the same id may have left by ending before its
    // destructor ran.
    TestKey() : path_(L"Software\\Tolvane-test-" + std::to_wstring(::GetCurrentProcessId())) {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    }
    ~TestKey() { ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }
    const std::wstring& path() const { return path_; }

    // Asks for the size with no buffer, then reads that many bytes. A missing value and one of no
    // bytes both come back empty.
    std::string RawValue() const {
        DWORD size = 0;
        if (::RegGetValueW(HKEY_CURRENT_USER, path_.c_str(), password::kRememberedPasswordsValue, RRF_RT_REG_BINARY,
                           nullptr, nullptr, &size) != ERROR_SUCCESS)
            return {};
        std::string bytes(size, '\0');
        ::RegGetValueW(HKEY_CURRENT_USER, path_.c_str(), password::kRememberedPasswordsValue, RRF_RT_REG_BINARY,
                       nullptr, bytes.data(), &size);
        bytes.resize(size);
        return bytes;
    }
    void SetRawValue(const std::string& bytes) const {
        ::RegSetKeyValueW(HKEY_CURRENT_USER, path_.c_str(), password::kRememberedPasswordsValue, REG_BINARY,
                          bytes.data(), static_cast<DWORD>(bytes.size()));
    }

private:
    std::wstring path_;
};

// The text's bytes as they lie in memory, two to a character on Windows: "first secret" gives 24.
std::string Utf16Bytes(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

TEST(RegistryPasswordStore, KeepsPasswordsProtectedLatestFirstAndForgetsThem) {
    const TestKey key;
    password::RegistryPasswordStore store(key.path());
    EXPECT_TRUE(store.Load().empty());
    const std::wstring unusual = L"p\u00e4ss w\u00f6rd \u65e5\u672c";
    store.Add(L"first secret");
    store.Add(unusual);
    store.Add(L"first secret");  // again: moves to the front, kept once
    EXPECT_EQ(store.Load(), (std::vector<std::wstring>{L"first secret", unusual}));
    // A second store over the same value reads the same: it is in the registry.
    EXPECT_EQ(password::RegistryPasswordStore(key.path()).Load(),
              (std::vector<std::wstring>{L"first secret", unusual}));
    const std::string raw = key.RawValue();
    // Without this, the two searches below would pass on an empty value and prove nothing.
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(raw.find(Utf16Bytes(L"first secret")), std::string::npos);
    EXPECT_EQ(raw.find("first secret"), std::string::npos);
    store.ForgetAll();
    EXPECT_TRUE(store.Load().empty());
    EXPECT_TRUE(key.RawValue().empty());
}

TEST(RegistryPasswordStore, ReadsAValueItCannotDecryptAsEmpty) {
    const TestKey key;
    key.SetRawValue("not a DPAPI blob at all");
    password::RegistryPasswordStore store(key.path());
    EXPECT_TRUE(store.Load().empty());
    // An unreadable value must not block adding: the new password becomes the whole list.
    store.Add(L"new");
    EXPECT_EQ(store.Load(), std::vector<std::wstring>{L"new"});
}

}  // namespace
}  // namespace tolvane::archiver
