// Systems without Windows' code pages (the host build, its tests and fuzz targets): every
// charset but the four charset.cpp converts itself is one this system lacks.

#include "archiver/mime/charset.h"
#include "archiver/mime/code_pages.h"

namespace tolvane::archiver::mime {

std::optional<std::wstring> SystemCodePageToUtf16(std::uint32_t, std::string_view, bool&) { return std::nullopt; }

std::wstring SystemDefaultToUtf16(std::string_view bytes) { return Windows1252ToUtf16(bytes); }

}  // namespace tolvane::archiver::mime
