#pragma once
// A window's placement as the settings store keeps it: flags, show command, pixels per
// inch, and the normal and minimised/maximised positions under plain and per-screen names.

#include <windows.h>

namespace tolvane {

struct ScreenFacts {
    int width = 0;
    int height = 0;
    int pixelsPerInch = 0;
};

ScreenFacts CurrentScreen();

void WritePlacement(HKEY key, HWND window, const ScreenFacts& screen);

// Applies what can be read under key and leaves the rest of the placement as it is. The
// normal rectangle is taken only when it was stored at the screen's pixels per inch.
void ApplyStoredPlacement(HKEY key, HWND window, const ScreenFacts& screen);

}  // namespace tolvane
