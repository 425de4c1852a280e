/*
 * Routes a hooked window's messages through Dispatch, using one table keyed by window handle that
 * holds the replaced procedure, the hook's procedure and its owner. Install adds an entry,
 * Dispatch and CallPrevious look it up for every message, and Remove or the window's end takes it
 * out.
 */
#include "common/window_hook.h"

#include <unordered_map>

namespace tolvane {
namespace {

struct Hooked {
    WNDPROC previous = nullptr;
    WindowHook::Procedure procedure = nullptr;  // null once removed: pass everything on
    void* owner = nullptr;
    WindowHook* hook = nullptr;
};

// Windows live on the user-interface thread, and so does this table.
std::unordered_map<HWND, Hooked>& HookedWindows() {
    static std::unordered_map<HWND, Hooked> windows;
    return windows;
}

}  // namespace

bool WindowHook::Install(HWND window, Procedure procedure, void* owner) {
    // One object holds one window, so the earlier hook is let go first, even if this call then
    // fails.
    Remove();
    auto& windows = HookedWindows();
    // An entry left behind by Remove under another hook also counts, so such a window is refused
    // until it is destroyed.
    if (!window || !procedure || windows.contains(window)) return false;
    const auto previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowHook::Dispatch)));
    if (!previous) return false;
    windows[window] = {previous, procedure, owner, this};
    window_ = window;
    return true;
}

void WindowHook::Remove() {
    if (!window_) return;
    auto& windows = HookedWindows();
    const auto found = windows.find(window_);
    if (found != windows.end() && found->second.hook == this) {
        // Restoring the old procedure while another one is in front would cut that one out of the
        // chain.
        if (::GetWindowLongPtrW(window_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&WindowHook::Dispatch)) {
            ::SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(found->second.previous));
            windows.erase(found);
        } else {
            // The entry stays because Dispatch can still be called and needs previous to pass
            // messages on.
            found->second.procedure = nullptr;
            found->second.hook = nullptr;
        }
    }
    window_ = nullptr;
}

LRESULT WindowHook::CallPrevious(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto& windows = HookedWindows();
    const auto found = windows.find(window);
    if (found == windows.end()) return ::DefWindowProcW(window, message, wParam, lParam);
    return ::CallWindowProcW(found->second.previous, window, message, wParam, lParam);
}

LRESULT CALLBACK WindowHook::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& windows = HookedWindows();
    const auto found = windows.find(window);
    if (found == windows.end()) return ::DefWindowProcW(window, message, wParam, lParam);
    // A copy: the procedure may hook other windows and so move the table's entries.
    const Hooked hooked = found->second;
    const LRESULT result = hooked.procedure ? hooked.procedure(hooked.owner, window, message, wParam, lParam)
                                            : ::CallWindowProcW(hooked.previous, window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The window's last message: the hook ends with it.
        const auto last = windows.find(window);
        if (last != windows.end()) {
            // Without this, the hook's later Remove would act on a handle that may already belong
            // to a new window.
            if (last->second.hook) last->second.hook->window_ = nullptr;
            windows.erase(last);
        }
    }
    return result;
}

}  // namespace tolvane
