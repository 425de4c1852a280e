#pragma once
// Helpers for tests that drive real windows.

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/window_text.h"

namespace tolvane::testing {

// Handles this thread's messages until done() holds or timeoutMs passes; says which.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);

// Handles the messages already waiting.
void PumpPending();

// Saves what the screen shows of the window, frame and title bar included, as a 24-bit BMP.
bool SaveWindowScreenshot(HWND window, const std::wstring& bmpPath);

// Sets system colours for this session while it lives, as the display settings do, and
// puts the earlier ones back. Every window is told and repainted both times.
class ScopedSystemColours {
public:
    explicit ScopedSystemColours(std::initializer_list<std::pair<int, COLORREF>> colours);
    ScopedSystemColours(const ScopedSystemColours&) = delete;
    ScopedSystemColours& operator=(const ScopedSystemColours&) = delete;
    ~ScopedSystemColours();

private:
    std::vector<int> elements_;
    std::vector<COLORREF> earlier_;
};

// The text on the clipboard; empty when it holds none or another program has it open.
std::wstring ClipboardText();

// Empties the clipboard, clicks button (a "Copy all" button, say the report window's; none
// when null), and gives the lines it put there, "\r\n" apart, empty ones left out.
std::vector<std::wstring> LinesCopiedBy(HWND button, DWORD timeoutMs);

using tolvane::WindowText;

}  // namespace tolvane::testing
