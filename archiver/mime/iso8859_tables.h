#pragma once
// ISO-8859-10, -14 and -16, which no Windows has a code page for, converted by tables of
// our own on every platform. Their numbers follow Windows' 2859x scheme for the other
// parts; no Windows uses them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::archiver::mime {

inline constexpr std::uint32_t kCodePageIso8859_10 = 28600;
inline constexpr std::uint32_t kCodePageIso8859_14 = 28604;
inline constexpr std::uint32_t kCodePageIso8859_16 = 28606;

// Nothing for any other code page.
std::optional<std::wstring> Iso8859ToUtf16(std::uint32_t codePage, std::string_view bytes);

}  // namespace tolvane::archiver::mime
