#pragma once
// Remembered passwords: per user, protected with DPAPI (CryptProtectData, so only the same
// Windows user can read them back), in one binary registry value beside the window's
// settings, never inside them.

#include <string>
#include <vector>

namespace tolvane::archiver::password {

class PasswordStore {
public:
    virtual ~PasswordStore() = default;
    virtual std::vector<std::wstring> Load() = 0;  // most recently added first; empty when none or unreadable
    virtual void Add(const std::wstring& password) = 0;
    virtual void ForgetAll() = 0;
};

// keyPath under HKEY_CURRENT_USER; the program uses kTolvaneKey (tests a key of their own).
inline constexpr wchar_t kTolvaneKey[] = L"Software\\Tolvane";
inline constexpr wchar_t kRememberedPasswordsValue[] = L"ArchiverPasswords";

class RegistryPasswordStore final : public PasswordStore {
public:
    explicit RegistryPasswordStore(std::wstring keyPath = kTolvaneKey) : keyPath_(std::move(keyPath)) {}

    std::vector<std::wstring> Load() override;
    void Add(const std::wstring& password) override;
    void ForgetAll() override;

private:
    std::wstring keyPath_;
};

}  // namespace tolvane::archiver::password
