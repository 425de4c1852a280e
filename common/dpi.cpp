/*
 * Answers DPI questions and fetches DPI-dependent system metrics on both newer and older Windows.
 * The newer calls are looked up by name at run time, so the program still starts where they are
 * missing, and each lookup has an older path to fall back on or is simply skipped. Window and
 * monitor queries end in SystemDpi when nothing more exact is to be had.
 */
#include "common/dpi.h"

#include <initializer_list>

#include "common/handles.h"
#include "common/system_library.h"

namespace tolvane {
namespace {

// The calls of newer systems, with the types the headers give them only for those systems.
using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using GetDpiForSystemFunction = UINT(WINAPI*)();
using GetSystemMetricsForDpiFunction = int(WINAPI*)(int, UINT);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using SystemParametersInfoForDpiFunction = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND);
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI: the DPI the monitor's contents are scaled to

// user32 is loaded in every process that has a window to ask about (the archiver loads it
// on its first window call), so it is not loaded here.
template <typename Function>
Function User32Function(const char* name) {
    // GetModuleHandleW adds no reference, so there is nothing to free. A missing module gives the
    // same nullptr as a missing function, and callers need just one test.
    const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    return user32 ? LibraryFunction<Function>(user32, name) : nullptr;
}

UINT MonitorDpi(HMONITOR monitor) {
    // Held until the function returns, so the library stays loaded while forMonitor is called.
    const LibraryHandle shcore = LoadSystemLibrary(L"shcore.dll");
    const auto forMonitor =
        shcore ? LibraryFunction<GetDpiForMonitorFunction>(shcore.get(), "GetDpiForMonitor") : nullptr;
    UINT x = 0, y = 0;
    if (monitor && forMonitor && SUCCEEDED(forMonitor(monitor, kEffectiveDpi, &x, &y)) && y > 0) return y;
    return SystemDpi();
}

}  // namespace

// MulDiv rounds to nearest and multiplies in 64 bits. At kDesignDpi the size is unchanged; at one
// and a half times that, 10 becomes 15.
int ScaleToDpi(int designed, UINT dpi) { return ::MulDiv(designed, static_cast<int>(dpi), kDesignDpi); }

UINT SystemDpi() {
    if (const auto forSystem = User32Function<GetDpiForSystemFunction>("GetDpiForSystem")) return forSystem();
    const WindowDc screen(nullptr, ::GetDC(nullptr));
    const int dpi = screen ? ::GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
    return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

UINT DpiAt(POINT point) { return MonitorDpi(::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST)); }

UINT DpiAt(const RECT& rect) { return MonitorDpi(::MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST)); }

UINT WindowDpi(HWND window) {
    if (const auto forWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow")) {
        // GetDpiForWindow gives 0 for an invalid window; the monitor is asked then.
        if (const UINT dpi = forWindow(window)) return dpi;
    }
    return MonitorDpi(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

// Differs from WindowDpi where GetDpiForWindow is missing: with a system DPI of 96 and a monitor
// at 144, WindowDpi can give 144 but this gives 96, as such systems do not scale the frame per
// monitor.
UINT FrameDpi(HWND window) {
    return User32Function<GetDpiForWindowFunction>("GetDpiForWindow") ? WindowDpi(window) : SystemDpi();
}

int SystemMetricForDpi(int index, UINT dpi) {
    if (const auto forDpi = User32Function<GetSystemMetricsForDpiFunction>("GetSystemMetricsForDpi"))
        return forDpi(index, dpi);
    return ::GetSystemMetrics(index);
}

bool AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi) {
    if (const auto forDpi = User32Function<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi"))
        return forDpi(&rect, style, FALSE, exStyle, dpi) != FALSE;
    return ::AdjustWindowRectEx(&rect, style, FALSE, exStyle) != FALSE;
}

bool NonClientMetricsForDpi(NONCLIENTMETRICSW& metrics, UINT dpi) {
    metrics = {};
    // Set after the clearing, which would wipe it; the system uses it to check the structure's
    // size.
    metrics.cbSize = sizeof metrics;
    if (const auto forDpi = User32Function<SystemParametersInfoForDpiFunction>("SystemParametersInfoForDpi"))
        return forDpi(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0, dpi) != FALSE;
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) return false;
    const UINT system = SystemDpi();
    if (dpi != system) {
        // The older call answers for the system DPI, so font heights are converted: -12 at 96
        // becomes -18 at 144, the sign kept. The other metrics, such as the caption height, stay
        // at the system DPI.
        for (LOGFONTW* font : {&metrics.lfCaptionFont, &metrics.lfSmCaptionFont, &metrics.lfMenuFont,
                               &metrics.lfStatusFont, &metrics.lfMessageFont})
            font->lfHeight = ::MulDiv(font->lfHeight, static_cast<int>(dpi), static_cast<int>(system));
    }
    return true;
}

// Windows expects this call while the window handles WM_NCCREATE.
void ScaleFrameWithDpi(HWND window) {
    if (const auto enable = User32Function<EnableNonClientDpiScalingFunction>("EnableNonClientDpiScaling"))
        enable(window);
}

}  // namespace tolvane
