#pragma once
// A window's placement as the settings store keeps it: flags, show command, pixels per
// inch (the window's DPI), and the normal and minimised/maximised positions under plain and
// per-screen names.

#include <windows.h>

namespace tolvane {

// The screen's size, which names the per-screen values.
struct ScreenFacts {
    int width = 0;
    int height = 0;
};

ScreenFacts CurrentScreen();

// Pixels per inch: the DPI the window has, that of its monitor.
void WritePlacement(HKEY key, HWND window, const ScreenFacts& screen);

// Applies what can be read under key and leaves the rest of the placement as it is. The
// normal rectangle is taken only when the monitor it lies on has the pixels per inch
// stored with it, so it is in that monitor's pixels.
void ApplyStoredPlacement(HKEY key, HWND window, const ScreenFacts& screen);

}  // namespace tolvane
