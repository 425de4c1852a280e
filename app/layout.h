#pragma once
// Where the main window's controls go for a given outer window size. Pure arithmetic, so
// the rules can be checked without a window.

#include <windows.h>

namespace tolvane {

struct MainLayout {
    RECT label1, label2;
    RECT tree1, tree2;
    RECT list1, list2;
    RECT targetsUnique;
    RECT goButton;
};

// The designed places at 96 dots per inch (left, top, right, bottom).
MainLayout DesignedLayout();

// windowWidth and windowHeight are the outer size, frame and title bar included.
MainLayout ComputeLayout(int windowWidth, int windowHeight);

inline int Width(const RECT& r) { return r.right - r.left; }
inline int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace tolvane
