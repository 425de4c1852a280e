#include <windows.h>

#include <algorithm>

#include "caption/gradient_caption.h"
#include "caption/text_contrast.h"
#include "common/dpi.h"

namespace tolvane {
namespace {

constexpr int kGradientSteps = 64;
constexpr int kMargin = 2;
// Gap the system leaves between the maximise and the close button.
constexpr int kButtonGap = 2;

int Channel(int from, int to, int step) { return from + (to - from) * step / (kGradientSteps - 1); }

COLORREF GradientColour(COLORREF from, COLORREF to, int step) {
    return RGB(Channel(GetRValue(from), GetRValue(to), step), Channel(GetGValue(from), GetGValue(to), step),
               Channel(GetBValue(from), GetBValue(to), step));
}

// ExtTextOut with ETO_OPAQUE fills a rectangle in the background colour without a brush.
void FillSolid(HDC dc, const RECT& rect, COLORREF colour) {
    ::SetBkColor(dc, colour);
    ::ExtTextOutW(dc, rect.left, rect.top, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

// The columns of the band one gradient step covers; empty for some steps of a narrow band.
RECT StepRect(const RECT& band, int step) {
    const int width = band.right - band.left;
    RECT part = band;
    part.left = band.left + width * step / kGradientSteps;
    part.right = band.left + width * (step + 1) / kGradientSteps;
    return part;
}

void PaintGradient(HDC dc, const RECT& band, COLORREF from, COLORREF to) {
    for (int step = 0; step < kGradientSteps; ++step) {
        const RECT part = StepRect(band, step);
        if (part.right > part.left) FillSolid(dc, part, GradientColour(from, to, step));
    }
}

// The text's colour. The inactive band is the plain inactive-caption colour, which the
// system's own scheme pairs with its inactive caption-text colour. The active band starts
// at the window-text colour, which the caption-text colour need not suit (black on black
// with the default colours of Windows 10), so there the caption-text colour gives way to
// its opposite when the band under the text (from the text rectangle's left for the
// text's width, as DrawText places it) makes it hard to read.
COLORREF TextColour(HDC dc, const RECT& band, const RECT& textRect, const std::wstring& text, bool active) {
    if (!active) return ::GetSysColor(COLOR_INACTIVECAPTIONTEXT);
    RECT measured{0, 0, 0, 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
    const int right = std::min(textRect.right, textRect.left + static_cast<int>(measured.right));
    const auto under = GradientColoursUnder(band, ::GetSysColor(COLOR_WINDOWTEXT), ::GetSysColor(COLOR_ACTIVECAPTION),
                                            textRect.left, right);
    return ReadableTextColour(::GetSysColor(COLOR_CAPTIONTEXT), under);
}

// Puts the DC's colours, modes and selections back as they were.
class SavedDc {
public:
    explicit SavedDc(HDC dc) : dc_(dc), saved_(::SaveDC(dc)) {}
    SavedDc(const SavedDc&) = delete;
    SavedDc& operator=(const SavedDc&) = delete;
    ~SavedDc() {
        if (saved_) ::RestoreDC(dc_, saved_);
    }

private:
    HDC dc_;
    int saved_;
};

}  // namespace

void PaintCaptionBand(HDC dc, const RECT& band, bool active, HICON smallIcon, const std::wstring& text, HFONT font,
                      UINT dpi) {
    if (band.right <= band.left || band.bottom <= band.top) return;
    const SavedDc saved(dc);
    if (active)
        PaintGradient(dc, band, ::GetSysColor(COLOR_WINDOWTEXT), ::GetSysColor(COLOR_ACTIVECAPTION));
    else
        FillSolid(dc, band, ::GetSysColor(COLOR_INACTIVECAPTION));

    if (smallIcon) {
        const int cx = SystemMetricForDpi(SM_CXSMICON, dpi);
        const int cy = SystemMetricForDpi(SM_CYSMICON, dpi);
        const int top = band.top + (band.bottom - band.top - cy) / 2;
        ::DrawIconEx(dc, band.left + kMargin, top, smallIcon, cx, cy, 0, nullptr, DI_NORMAL);
    }
    RECT textRect = CaptionTextRect(band, smallIcon != nullptr, dpi);
    if (text.empty() || textRect.right <= textRect.left) return;
    if (font) ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, TextColour(dc, band, textRect, text, active));
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
                DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
}

std::vector<COLORREF> GradientColoursUnder(const RECT& band, COLORREF from, COLORREF to, int left, int right) {
    std::vector<COLORREF> colours;
    for (int step = 0; step < kGradientSteps; ++step) {
        const RECT part = StepRect(band, step);
        if (part.right > part.left && part.left < right && left < part.right)
            colours.push_back(GradientColour(from, to, step));
    }
    return colours;
}

RECT CaptionTextRect(const RECT& band, bool withIcon, UINT dpi) {
    RECT text = band;
    text.left += kMargin;
    text.right -= kMargin;
    if (withIcon) text.left += SystemMetricForDpi(SM_CXSMICON, dpi) + kMargin * 2;
    return text;
}

RECT CaptionBandRect(HWND window) {
    const DWORD style = static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(::GetWindowLongW(window, GWL_EXSTYLE));
    RECT windowRect{};
    if ((style & WS_CAPTION) != WS_CAPTION || !::GetWindowRect(window, &windowRect)) return {};
    const UINT dpi = FrameDpi(window);

    // The frame alone: the same style with a dialog frame in place of the caption, and
    // without the edges that lie inside the caption.
    RECT frame{};
    AdjustWindowRectForDpi(frame, (style & ~WS_CAPTION) | WS_DLGFRAME, exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE),
                           dpi);
    const bool tool = (exStyle & WS_EX_TOOLWINDOW) != 0;
    const int captionHeight = SystemMetricForDpi(tool ? SM_CYSMCAPTION : SM_CYCAPTION, dpi);
    const int buttonWidth = SystemMetricForDpi(tool ? SM_CXSMSIZE : SM_CXSIZE, dpi);

    int buttons = 0;
    if (style & WS_SYSMENU) {
        buttons = 1;
        if (!tool && (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)))
            buttons += 2;
        else if (!tool && (exStyle & WS_EX_CONTEXTHELP))
            buttons += 1;
    }

    RECT band;
    band.left = -frame.left;
    band.top = -frame.top;
    band.right = (windowRect.right - windowRect.left) - frame.right;
    if (buttons > 0) band.right -= buttons * buttonWidth + kButtonGap;
    // The caption's last row is the line that parts it from the menu or client area.
    band.bottom = band.top + captionHeight - 1;
    if (band.right < band.left) band.right = band.left;
    return band;
}

HFONT CreateCaptionFont(UINT dpi) {
    NONCLIENTMETRICSW metrics;
    if (!NonClientMetricsForDpi(metrics, dpi)) return nullptr;
    return ::CreateFontIndirectW(&metrics.lfCaptionFont);
}

HICON SmallIconOf(HWND window) {
    auto icon = reinterpret_cast<HICON>(::SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
    if (!icon) icon = reinterpret_cast<HICON>(::GetClassLongPtrW(window, GCLP_HICONSM));
    if (!icon) icon = reinterpret_cast<HICON>(::SendMessageW(window, WM_GETICON, ICON_BIG, 0));
    if (!icon) icon = reinterpret_cast<HICON>(::GetClassLongPtrW(window, GCLP_HICON));
    return icon;
}

}  // namespace tolvane
