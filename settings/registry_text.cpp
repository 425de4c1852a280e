#include "settings/registry_text.h"

#include <cwchar>
#include <vector>

namespace tolvane {

std::optional<std::wstring> ReadRegistryText(HKEY key, const std::wstring& name) {
    // The value may grow between asking for its size and reading it; ask again then.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD bytes = 0;
        LONG status = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &bytes);
        if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
        status = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
        // Stored text need not end with its terminator; the buffer has one spare.
        return std::wstring(buffer.data(), ::wcsnlen(buffer.data(), bytes / sizeof(wchar_t)));
    }
    return std::nullopt;
}

bool WriteRegistryText(HKEY key, const std::wstring& name, const std::wstring& text) {
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes) ==
           ERROR_SUCCESS;
}

}  // namespace tolvane
