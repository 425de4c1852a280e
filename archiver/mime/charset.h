#pragma once
// Text in a named charset (IANA names and the aliases mail programs write) to UTF-16,
// which the archiver's names are in. Every platform converts UTF-8, US-ASCII, ISO-8859-1,
// windows-1252 and the ISO-8859 parts Windows lacks (-10, -14, -16) with the exact
// conversions here, so a name comes out the same on each;
// other charsets go through the system's code pages (Windows' MultiByteToWideChar, in
// code_pages_windows.cpp), and where a system has no such code page, through the rule for
// unlabelled text.
//
// Unlabelled text (no charset, an unknown one, one the system cannot convert, or bytes
// above 127 under a us-ascii label, which Agent and Outlook Express write over names in
// the poster's code page): read as UTF-8 when it is valid UTF-8, else in the system's ANSI
// code page on Windows (as the archiver reads a uuencode begin line's name: what the
// newsreader that saved the message most likely wrote) and as windows-1252 elsewhere. No
// name is lost to a missing charset; the defect says the name may be misread.
//
// Bytes a charset does not define become U+FFFD (UTF-8: one for each maximal invalid
// subsequence, as the Unicode standard recommends and Python's decoder does) or the
// code page's own replacement; BytesNotConverted is noted.
//
// std::wstring holds UTF-16 code units on every platform: the host build's wider wchar_t
// holds each unit in one element.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archiver/mime/defects.h"

namespace tolvane::archiver::mime {

inline constexpr std::uint32_t kCodePageUtf8 = 65001;
inline constexpr std::uint32_t kCodePageUsAscii = 20127;
inline constexpr std::uint32_t kCodePageLatin1 = 28591;
inline constexpr std::uint32_t kCodePageWindows1252 = 1252;
inline constexpr std::uint32_t kCodePageShiftJis = 932;
inline constexpr std::uint32_t kCodePageIso2022Jp = 50220;
inline constexpr std::uint32_t kCodePageGbk = 936;
inline constexpr std::uint32_t kCodePageGb18030 = 54936;

// charset: as a header gives it, any case, with or without RFC 2231's "*language"
// ("UTF-8*en"). Empty: unlabelled.
std::wstring ToUtf16(std::string_view charset, std::string_view bytes, Defects& defects);

// The Windows code page of a charset name, or nothing for a name not known here.
std::optional<std::uint32_t> CodePageOf(std::string_view charset);

std::wstring Utf8ToUtf16(std::string_view bytes, Defects& defects);
std::wstring Windows1252ToUtf16(std::string_view bytes);

// ISO-2022-JP (RFC 1468, the charset of nearly all Japanese mail) to Shift_JIS, which every
// Windows and Wine convert (code page 932). Wine: IsValidCodePage(50220) is false, so
// ISO-2022-JP's own code page cannot be relied on. lossy: a byte or escape ISO-2022-JP has
// not, given as '?'.
std::string Iso2022JpToShiftJis(std::string_view bytes, bool& lossy);

// UTF-16 to UTF-8, for reports and tests; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::wstring_view text);

}  // namespace tolvane::archiver::mime
