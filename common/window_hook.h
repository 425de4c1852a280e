#pragma once
// A window procedure of ours put in front of a window's own, the classic way: the
// replaced procedure is kept and called for whatever is passed on.
// comctl32's SetWindowSubclass looks its chain up in a window property on every message,
// and Wine answers each property lookup with a round trip to its server; the controls
// hooked here get dozens of messages per refreshed folder, so that cost showed.
// One hook per window at a time, on the thread that owns the window.

#include <windows.h>

namespace tolvane {

class WindowHook {
public:
    // Gets every message first; calls CallPrevious for the window's own handling. It
    // passes WM_NCDESTROY on like any other message, after which the hook has ended.
    using Procedure = LRESULT (*)(void* owner, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    WindowHook() = default;
    ~WindowHook() { Remove(); }
    WindowHook(const WindowHook&) = delete;
    WindowHook& operator=(const WindowHook&) = delete;

    bool Install(HWND window, Procedure procedure, void* owner);
    // Ends the hook. The window's procedure is given back when ours is still the one in
    // front; otherwise ours stays in the chain and passes everything on.
    void Remove();
    HWND window() const { return window_; }

    static LRESULT CallPrevious(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
};

}  // namespace tolvane
