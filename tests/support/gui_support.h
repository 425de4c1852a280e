#pragma once
// Helpers for tests that drive real windows.

#include <windows.h>

#include <functional>
#include <string>

#include "common/window_text.h"

namespace tolvane::testing {

// Handles this thread's messages until done() holds or timeoutMs passes; says which.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);

// Handles the messages already waiting.
void PumpPending();

// Saves what the screen shows of the window, frame and title bar included, as a 24-bit BMP.
bool SaveWindowScreenshot(HWND window, const std::wstring& bmpPath);

using tolvane::WindowText;

}  // namespace tolvane::testing
