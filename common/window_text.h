#pragma once

#include <windows.h>

#include <string>

namespace tolvane {

// The window's text (a caption, a control's label).
std::wstring WindowText(HWND window);

}  // namespace tolvane
