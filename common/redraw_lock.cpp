/*
 * Takes WS_VISIBLE out of a window's style for the lifetime of an object and puts it back in the
 * destructor.
 */
#include "common/redraw_lock.h"

namespace tolvane {
namespace {

void SetVisibleBit(HWND window, bool visible) {
    // The style is read afresh for each change, so other bits altered while the lock is held
    // survive.
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    ::SetWindowLongPtrW(window, GWL_STYLE, visible ? style | WS_VISIBLE : style & ~static_cast<LONG_PTR>(WS_VISIBLE));
}

}  // namespace

RedrawLock::RedrawLock(HWND window) {
    if (!window || !(::GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE)) return;
    window_ = window;
    SetVisibleBit(window_, false);
}

RedrawLock::~RedrawLock() {
    if (window_ && ::IsWindow(window_)) SetVisibleBit(window_, true);
}

bool RedrawLock::IsVisibilityChangeOnly(UINT message, WPARAM wParam, LPARAM lParam) {
    if ((message != WM_STYLECHANGING && message != WM_STYLECHANGED) || wParam != static_cast<WPARAM>(GWL_STYLE))
        return false;
    const auto* change = reinterpret_cast<const STYLESTRUCT*>(lParam);
    // The exclusive or keeps just the bits that differ.
    return (change->styleOld ^ change->styleNew) == WS_VISIBLE;
}

}  // namespace tolvane
