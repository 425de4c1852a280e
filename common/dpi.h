#pragma once
// Dots per inch: the designed sizes, given at 96, scaled to a window's DPI, and the
// system's DPI-aware calls, which Windows 7 lacks (GetDpiForWindow, GetSystemMetricsForDpi
// and the others of Windows 10; GetDpiForMonitor of 8.1). They are looked up at run time, so
// both programs still start on Windows 7; where a call is missing, its answer is the
// system's own, which there is the only one: Windows 7 and 8 know one DPI, and on 8.1 a
// window's frame and the system's metrics stay at it even on a monitor of another DPI.

#include <windows.h>

namespace tolvane {

// The DPI the designed positions, sizes and font heights are given at.
constexpr UINT kDesignDpi = 96;

// A designed length (or font height) at dpi, rounded as MulDiv rounds.
int ScaleToDpi(int designed, UINT dpi);

// The system's DPI: the primary monitor's when the user signed in.
UINT SystemDpi();
// The DPI of the monitor nearest to the point or the rectangle, as this process sees it
// (per-monitor aware: the monitor's own).
UINT DpiAt(POINT point);
UINT DpiAt(const RECT& rect);
// The DPI the window's contents are laid out at: that of the monitor it is on.
UINT WindowDpi(HWND window);
// The DPI the system draws the window's frame at: the window's own where the system has
// per-window DPI (Windows 10), else the system's.
UINT FrameDpi(HWND window);

// GetSystemMetrics at dpi.
int SystemMetricForDpi(int index, UINT dpi);
// AdjustWindowRectEx (no menu) at dpi.
bool AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi);
// The non-client metrics (caption and message fonts, among others) at dpi. Where the system
// has no call for that, the system's, their fonts scaled from the system's DPI to dpi.
bool NonClientMetricsForDpi(NONCLIENTMETRICSW& metrics, UINT dpi);

// For WM_NCCREATE of a top-level window: Windows 10 before 1703, whose per-monitor
// awareness is the first version, then scales the window's frame with its DPI as later
// versions always do. Nothing elsewhere.
void ScaleFrameWithDpi(HWND window);

}  // namespace tolvane
