// Exits 0 when a window can be made on this Wine prefix's desktop, 1 when it cannot.
//
// Wine's desktop is a program of its own (explorer.exe /desktop), started by the first
// process that asks for a window. That process waits ten seconds for it; on a machine slow
// enough (a busy host, a guest under software emulation) the desktop is not ready by then,
// the process loads no display driver, and every window it asks for fails. The desktop goes
// on starting all the same. scripts/wine-start.sh runs this before the tests, until it
// succeeds, so that no test program is the one that meets a desktop still starting.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    const HWND window =
        ::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"desktop ready", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ::DestroyWindow(window);
    return 0;
}
