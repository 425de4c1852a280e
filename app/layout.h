#pragma once
// Where the main window's controls go for a given outer window size and DPI. Pure
// arithmetic, so the rules can be checked without a window.

#include <windows.h>

#include "common/dpi.h"

namespace tolvane {

struct MainLayout {
    RECT label1, label2;
    RECT tree1, tree2;
    RECT list1, list2;
    RECT targetsUnique;
    RECT goButton;
};

// The designed places (left, top, right, bottom), given at 96 dots per inch, at dpi.
MainLayout DesignedLayout(UINT dpi = kDesignDpi);

// windowWidth and windowHeight are the outer size, frame and title bar included, at dpi.
MainLayout ComputeLayout(int windowWidth, int windowHeight, UINT dpi = kDesignDpi);

// The window's designed place and its minimum size, outer sizes, at dpi.
RECT DesignedWindowRect(UINT dpi);
SIZE MinimumWindowSize(UINT dpi);

inline int Width(const RECT& r) { return r.right - r.left; }
inline int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace tolvane
