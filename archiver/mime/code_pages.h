#pragma once
// The seam between the portable charset rules (charset.cpp) and a system's own code pages:
// Windows' MultiByteToWideChar in the Windows build (code_pages_windows.cpp), none in the
// host build (code_pages_absent.cpp), which then behaves as a Windows without the code page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::archiver::mime {

// Nothing when the system cannot convert the code page. lossy: some bytes were not defined
// in it and were replaced.
std::optional<std::wstring> SystemCodePageToUtf16(std::uint32_t codePage, std::string_view bytes, bool& lossy);

// Bytes in the code page a program on this system writes by default (Windows' ANSI code
// page); windows-1252 where there is none.
std::wstring SystemDefaultToUtf16(std::string_view bytes);

}  // namespace tolvane::archiver::mime
