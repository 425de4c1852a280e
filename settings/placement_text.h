#pragma once
// The text forms the settings store keeps in the registry: decimal numbers and lists of
// four numbers ("left,top,right,bottom"). Reading is strict, so a damaged value is
// recognised and skipped rather than half applied.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

using FourInts = std::array<int, 4>;

std::wstring FormatDecimal(int value);
std::wstring FormatFourInts(const FourInts& values);
// The screen-size suffix of the per-screen value names: "(1024x768)".
std::wstring ScreenSizeSuffix(int width, int height);

// A decimal number with an optional minus sign and nothing else; nullopt when the text is
// anything else or out of range.
std::optional<int> ParseDecimal(std::wstring_view text);
// Exactly four such numbers separated by single commas.
std::optional<FourInts> ParseFourInts(std::wstring_view text);

}  // namespace tolvane
