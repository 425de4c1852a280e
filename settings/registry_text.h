#pragma once
// Text values (REG_SZ) of one registry key.

#include <windows.h>

#include <optional>
#include <string>

namespace tolvane {

// The value's text, or nullopt when it is missing, unreadable or not REG_SZ.
std::optional<std::wstring> ReadRegistryText(HKEY key, const std::wstring& name);
bool WriteRegistryText(HKEY key, const std::wstring& name, const std::wstring& text);

}  // namespace tolvane
