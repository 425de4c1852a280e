// Entry names on the host build. Windows turns a name's bytes into UTF-16 through its code
// pages, which the host has not; here every name takes the path the program takes when a
// code page is missing: each byte read as Latin-1. The fuzz targets judge no names.

#include "archiver/output/name_bytes.h"

namespace tolvane::archiver::output {

std::wstring NameFromBytes(std::string_view bytes, NameEncoding) {
    std::wstring name;
    for (const char c : bytes) name += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return name;
}

}  // namespace tolvane::archiver::output
