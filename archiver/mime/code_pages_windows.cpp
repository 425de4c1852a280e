// Windows' own code pages, through MultiByteToWideChar.

#include <windows.h>

#include <climits>

#include "archiver/mime/charset.h"
#include "archiver/mime/code_pages.h"

namespace tolvane::archiver::mime {
namespace {

std::optional<std::wstring> Convert(UINT codePage, DWORD flags, std::string_view bytes) {
    if (bytes.empty()) return std::wstring();
    const int size = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
    if (units <= 0) return std::nullopt;
    std::wstring text(static_cast<std::size_t>(units), L'\0');
    if (MultiByteToWideChar(codePage, flags, bytes.data(), size, text.data(), units) != units) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::wstring> SystemCodePageToUtf16(std::uint32_t codePage, std::string_view bytes, bool& lossy) {
    // Header values are bounded far below INT_MAX; the check keeps the cast honest.
    if (bytes.size() > INT_MAX || !IsValidCodePage(codePage)) return std::nullopt;
    // MB_ERR_INVALID_CHARS first, to learn whether every byte is defined; some code pages
    // (the ISO-2022 ones, UTF-7) take no flags at all and fail it with ERROR_INVALID_FLAGS.
    if (std::optional<std::wstring> exact = Convert(codePage, MB_ERR_INVALID_CHARS, bytes)) return exact;
    const DWORD error = GetLastError();
    std::optional<std::wstring> replaced = Convert(codePage, 0, bytes);
    if (replaced && error == ERROR_NO_UNICODE_TRANSLATION) lossy = true;
    return replaced;
}

std::wstring SystemDefaultToUtf16(std::string_view bytes) {
    // IsValidCodePage refuses CP_ACP itself: the code page's number is asked for.
    bool lossy = false;
    if (std::optional<std::wstring> text = SystemCodePageToUtf16(GetACP(), bytes, lossy)) return *text;
    return Windows1252ToUtf16(bytes);
}

}  // namespace tolvane::archiver::mime
