/*
 * Decodes a name's bytes by the encoding the caller states, falling back to one character per byte
 * when Windows cannot convert them. NameFromBytes picks the code page and strictness; Convert
 * calls MultiByteToWideChar once to measure and once to fill.
 */
#include "archiver/output/name_bytes.h"

#include <windows.h>

namespace tolvane::archiver::output {
namespace {

// The name in codePage, or nothing when the bytes are not valid there (with
// MB_ERR_INVALID_CHARS) or the code page is missing.
bool Convert(std::string_view bytes, UINT codePage, DWORD flags, std::wstring& name) {
    const int size = static_cast<int>(bytes.size());
    const int length = ::MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
    if (length <= 0) return false;
    name.assign(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, flags, bytes.data(), size, name.data(), length);
    return true;
}

}  // namespace

std::wstring NameFromBytes(std::string_view bytes, NameEncoding encoding) {
    std::wstring name;
    // MultiByteToWideChar fails on a length of 0, which would look like a conversion error.
    if (bytes.empty()) return name;
    bool converted = false;
    switch (encoding) {
    case NameEncoding::Utf8: converted = Convert(bytes, CP_UTF8, 0, name); break;
    case NameEncoding::CodePage437: converted = Convert(bytes, 437, 0, name); break;
    case NameEncoding::Utf8ElseAnsi:
        // Strict UTF-8 must be tried first, since ANSI code pages accept nearly any bytes: C3 A9
        // is read as one character, while a lone E9 falls through to CP_ACP.
        converted = Convert(bytes, CP_UTF8, MB_ERR_INVALID_CHARS, name) || Convert(bytes, CP_ACP, 0, name);
        break;
    }
    if (!converted) {
        name.clear();
        // Without the unsigned char step, a signed char 0xE9 would widen to 0xFFE9 instead of
        // 0x00E9.
        for (const char c : bytes) name += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return name;
}

}  // namespace tolvane::archiver::output
