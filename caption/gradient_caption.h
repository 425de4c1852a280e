#pragma once
// A title bar whose caption band we paint ourselves: a horizontal gradient while the
// window is active, the plain inactive-caption colour otherwise, then the small icon and
// a fixed text. The caption buttons stay the system's.

#include <windows.h>

#include <string>
#include <vector>

#include "common/handles.h"
#include "common/window_hook.h"

namespace tolvane {

class GradientCaption {
public:
    GradientCaption() = default;
    GradientCaption(const GradientCaption&) = delete;
    GradientCaption& operator=(const GradientCaption&) = delete;
    ~GradientCaption();  // detaches

    // Paints the window's caption band itself from now on, with this fixed text. Must be
    // called on the window's thread.
    void Attach(HWND window, std::wstring text);
    // Gives the caption back to the system. Done by itself when the window is destroyed.
    void Detach();
    bool attached() const { return window_ != nullptr; }

private:
    static LRESULT HookProc(void* self, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void AfterDefault(UINT message, WPARAM wParam, LPARAM lParam);
    void PaintBand() const;
    void PaintBandOn(HDC windowDc) const;
    void LoadCaptionFont();

    HWND window_ = nullptr;
    std::wstring text_;
    GdiObject font_;
    bool active_ = false;
    WindowHook hook_;
};

// The painting itself, testable on a memory DC: a 64-step gradient from the window-text
// colour to the active-caption colour (active) or the inactive-caption colour, the small
// icon at the left (when there is one) in the small icon size at dpi (the DPI the frame is
// drawn at), then text, shortened with "..." when it does not fit.
// The text is in the (inactive) caption-text colour; on the active band, in the opposite
// of the caption-text colour where that reads better on the band under the text (see
// ReadableTextColour).
void PaintCaptionBand(HDC dc, const RECT& band, bool active, HICON smallIcon, const std::wstring& text, HFONT font,
                      UINT dpi);

// The colours of the gradient steps from "from" to "to" across the band that cover any of
// the columns left to right (exclusive), left to right.
std::vector<COLORREF> GradientColoursUnder(const RECT& band, COLORREF from, COLORREF to, int left, int right);

// Where PaintCaptionBand puts the text within the band, with or without an icon before it.
RECT CaptionTextRect(const RECT& band, bool withIcon, UINT dpi);

// The band of the window's title bar that PaintCaptionBand covers, in window coordinates
// (origin at the window's top-left corner, as for GetWindowDC): inside the frame, one
// caption high less the separator line, ending before the caption buttons, as the system
// draws them at the window's frame DPI (FrameDpi). Empty when the window has no title bar.
RECT CaptionBandRect(HWND window);

// The caption font of the system's non-client metrics at dpi.
HFONT CreateCaptionFont(UINT dpi);

// The small icon shown in the window's title bar, or nullptr. Not owned by the caller.
HICON SmallIconOf(HWND window);

}  // namespace tolvane
