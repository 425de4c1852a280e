#pragma once
// Conversions between the program's UTF-16 text and UTF-8 bytes (logs, standard error).

#include <string>
#include <string_view>

namespace tolvane {

std::string Utf8(std::wstring_view text);
std::wstring Wide(std::string_view utf8);

}  // namespace tolvane
