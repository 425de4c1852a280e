#include "caption/gradient_caption.h"

#include <dwmapi.h>

#include <utility>

#include "common/dpi.h"

namespace tolvane {
namespace {

// With desktop composition the system draws the frame itself and our painting would never
// show; with non-client rendering off, the frame is drawn the classic way, through
// WM_NCPAINT. Wine has no composition and ignores this.
void SetCompositedFrame(HWND window, bool composited) {
    const DWMNCRENDERINGPOLICY policy = composited ? DWMNCRP_USEWINDOWSTYLE : DWMNCRP_DISABLED;
    ::DwmSetWindowAttribute(window, DWMWA_NCRENDERING_POLICY, &policy, sizeof policy);
}

void RedrawFrame(HWND window) {
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

}  // namespace

GradientCaption::~GradientCaption() { Detach(); }

void GradientCaption::Attach(HWND window, std::wstring text) {
    Detach();
    text_ = std::move(text);
    font_.reset(CreateCaptionFont(FrameDpi(window)));
    active_ = ::GetActiveWindow() == window;
    if (!hook_.Install(window, HookProc, this)) return;
    window_ = window;
    SetCompositedFrame(window_, false);
    RedrawFrame(window_);
}

void GradientCaption::Detach() {
    if (!window_) return;
    HWND window = std::exchange(window_, nullptr);
    hook_.Remove();
    SetCompositedFrame(window, true);
    RedrawFrame(window);
}

LRESULT GradientCaption::HookProc(void* self, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* caption = static_cast<GradientCaption*>(self);
    if (message == WM_NCDESTROY) {
        caption->window_ = nullptr;
        return WindowHook::CallPrevious(window, message, wParam, lParam);
    }
    return caption->OnMessage(message, wParam, lParam);
}

LRESULT GradientCaption::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT) {
        // The band shows its own fixed text, so a new window text changes nothing on the
        // screen; the default would paint the system's title bar with it and leave the
        // band to be painted over it again. It paints none while the caption bits are
        // off. (Hiding the window the way WM_SETREDRAW does would also work, but showing
        // a top-level window again costs Wine a redo of its visible region.)
        const LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_STYLE);
        ::SetWindowLongPtrW(window_, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_CAPTION));
        const LRESULT result = WindowHook::CallPrevious(window_, message, wParam, lParam);
        ::SetWindowLongPtrW(window_, GWL_STYLE, style);
        return result;
    }
    if (message == WM_NCACTIVATE) active_ = wParam != FALSE;
    const LRESULT result = WindowHook::CallPrevious(window_, message, wParam, lParam);
    AfterDefault(message, wParam, lParam);
    return result;
}

// The system has drawn its frame, or changed what it looks like; the band goes over the
// title part of it.
void GradientCaption::AfterDefault(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCPAINT:
    case WM_SETICON:
    case WM_SYSCOLORCHANGE:
    case WM_SIZE:  // the gradient spreads over the band's width, so all of it changes
        PaintBand();
        break;
    case WM_NCACTIVATE:
        if (lParam != -1) PaintBand();  // -1 asks for no repainting of the frame
        break;
    case WM_SETTINGCHANGE:
        if (wParam == SPI_SETNONCLIENTMETRICS) LoadCaptionFont();
        PaintBand();
        break;
    case WM_DPICHANGED:  // the window has taken its new size: the frame is drawn anew
        LoadCaptionFont();
        PaintBand();
        break;
    case WM_DWMCOMPOSITIONCHANGED:
    case WM_THEMECHANGED:
        SetCompositedFrame(window_, false);
        RedrawFrame(window_);
        break;
    case WM_PRINT:
        if (lParam & PRF_NONCLIENT) PaintBandOn(reinterpret_cast<HDC>(wParam));
        break;
    }
}

void GradientCaption::PaintBand() const {
    if (!::IsWindowVisible(window_) || ::IsIconic(window_)) return;
    const WindowDc dc(window_, ::GetWindowDC(window_));
    if (dc) PaintBandOn(dc.get());
}

// Painted off-screen first and copied in one go, so the band never shows half drawn.
void GradientCaption::PaintBandOn(HDC target) const {
    const RECT band = CaptionBandRect(window_);
    const int width = band.right - band.left;
    const int height = band.bottom - band.top;
    if (width <= 0 || height <= 0) return;
    const HICON icon = SmallIconOf(window_);
    const auto font = static_cast<HFONT>(font_.get());
    const UINT dpi = FrameDpi(window_);

    const MemoryDc memory(::CreateCompatibleDC(target));
    const GdiObject bitmap(::CreateCompatibleBitmap(target, width, height));
    if (!memory || !bitmap) {
        PaintCaptionBand(target, band, active_, icon, text_, font, dpi);
        return;
    }
    const SelectedObject selected(memory.get(), bitmap.get());
    PaintCaptionBand(memory.get(), RECT{0, 0, width, height}, active_, icon, text_, font, dpi);
    ::BitBlt(target, band.left, band.top, width, height, memory.get(), 0, 0, SRCCOPY);
}

void GradientCaption::LoadCaptionFont() { font_.reset(CreateCaptionFont(FrameDpi(window_))); }

}  // namespace tolvane
