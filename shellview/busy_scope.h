#pragma once
// Scope guards for long work on the user-interface thread: the wait cursor, and a window
// that does not repaint until its contents are rebuilt. Every exit path restores both.

#include <windows.h>

namespace tolvane::shellview {

// Only the outermost of nested guards sets and restores the cursor: each change of it is
// a round trip to the system (under Wine, to its server).
class WaitCursor {
public:
    WaitCursor() {
        if (depth_++ == 0) previous_ = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    ~WaitCursor() {
        if (--depth_ == 0) ::SetCursor(previous_);
    }

private:
    static inline thread_local int depth_ = 0;
    HCURSOR previous_ = nullptr;
};

class RedrawOff {
public:
    explicit RedrawOff(HWND window) : window_(window) { ::SendMessageW(window_, WM_SETREDRAW, FALSE, 0); }
    RedrawOff(const RedrawOff&) = delete;
    RedrawOff& operator=(const RedrawOff&) = delete;
    ~RedrawOff() {
        ::SendMessageW(window_, WM_SETREDRAW, TRUE, 0);
        // Turning redraw back on does not repaint what changed meanwhile.
        ::InvalidateRect(window_, nullptr, TRUE);
    }

private:
    HWND window_;
};

}  // namespace tolvane::shellview
