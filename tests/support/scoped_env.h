#pragma once
// Sets an environment variable of the test process (inherited by the programs it starts)
// for as long as the object lives, then puts the old value, or its absence, back.

#include <windows.h>

#include <optional>
#include <string>

namespace tolvane::testing {

class ScopedEnv {
public:
    // An empty value removes the variable.
    ScopedEnv(std::wstring name, const std::wstring& value) : name_(std::move(name)), old_(Get(name_)) {
        ::SetEnvironmentVariableW(name_.c_str(), value.empty() ? nullptr : value.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { ::SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }

    static std::optional<std::wstring> Get(const std::wstring& name) {
        const DWORD size = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
        if (size == 0) return std::nullopt;
        std::wstring value(size, L'\0');
        const DWORD length = ::GetEnvironmentVariableW(name.c_str(), value.data(), size);
        value.resize(length < size ? length : 0);
        return value;
    }

private:
    std::wstring name_;
    std::optional<std::wstring> old_;
};

}  // namespace tolvane::testing
