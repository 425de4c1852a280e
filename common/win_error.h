#pragma once

#include <windows.h>

#include <string>

namespace tolvane {

// The system's text for a Win32 error code, without the trailing line break.
std::wstring SystemErrorText(DWORD code);

}  // namespace tolvane
