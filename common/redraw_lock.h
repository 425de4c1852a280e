#pragma once
// Holds a visible window's painting off for a short stretch of work, the way
// WM_SETREDRAW does in the system: WS_VISIBLE is taken from the style while the window
// stays on the screen, so nothing is drawn on the spot. Unlike WM_SETREDRAW, it does not
// go through the window's own handling, which for some controls repaints when redrawing
// is turned back on. The window is sent WM_STYLECHANGED for both changes; a list view
// answers any change of style by laying itself out and repainting, so its owner keeps a
// change of WS_VISIBLE alone from it. Whatever the work changed has to be invalidated
// afterwards by the caller.

#include <windows.h>

namespace tolvane {

class RedrawLock {
public:
    explicit RedrawLock(HWND window);
    ~RedrawLock();
    RedrawLock(const RedrawLock&) = delete;
    RedrawLock& operator=(const RedrawLock&) = delete;

    // True for a style change that only takes WS_VISIBLE away or gives it back.
    static bool IsVisibilityChangeOnly(UINT message, WPARAM wParam, LPARAM lParam);

private:
    HWND window_ = nullptr;  // null when the window was not visible to begin with
};

}  // namespace tolvane
