#include "app/layout.h"

namespace tolvane {
namespace {

RECT Rect(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

// A designed place at dpi: its left, top, width and height scaled each, so that places of
// the same designed width or height stay alike.
RECT Rect(int left, int top, int width, int height, UINT dpi) {
    return Rect(ScaleToDpi(left, dpi), ScaleToDpi(top, dpi), ScaleToDpi(width, dpi), ScaleToDpi(height, dpi));
}

// The right edge is set first because Width still needs the old left edge; SetTop treats the
// bottom the same way.
void SetLeft(RECT& r, int left) {
    r.right = left + Width(r);
    r.left = left;
}
void SetTop(RECT& r, int top) {
    r.bottom = top + Height(r);
    r.top = top;
}
void SetWidth(RECT& r, int width) { r.right = r.left + width; }
void SetHeight(RECT& r, int height) { r.bottom = r.top + height; }

}  // namespace

MainLayout DesignedLayout(UINT dpi) {
    MainLayout l;
    l.label1 = Rect(8, 8, 167, 20, dpi);
    l.label2 = Rect(272, 8, 188, 20, dpi);
    l.tree1 = Rect(8, 32, 257, 313, dpi);
    l.tree2 = Rect(272, 32, 257, 313, dpi);
    l.list1 = Rect(8, 352, 257, 105, dpi);
    l.list2 = Rect(272, 352, 257, 105, dpi);
    l.targetsUnique = Rect(8, 464, 521, 17, dpi);
    l.goButton = Rect(8, 488, 521, 33, dpi);
    return l;
}

// The rules run in this order, each reading what the ones before it set. Their constants
// are pixels at 96 DPI and are scaled with everything else: 68 and 14 hold the window's
// frame and title bar as a 96-DPI window has them besides the gaps around the controls, and
// a frame grows with the DPI (Windows 10's is 39 pixels high at 96, 58 at 144). Unscaled,
// they would lay the Go button's lower part and the right column's edge outside the window
// above 96 DPI: at 144 the button's last 3 of 50 pixels under Wine, 23 under Windows 10.
MainLayout ComputeLayout(int windowWidth, int windowHeight, UINT dpi) {
    const int frameAndGaps = ScaleToDpi(68, dpi);
    const int halfFrameAndGaps = ScaleToDpi(14, dpi);
    const int narrowGap = ScaleToDpi(1, dpi);
    const int gap = ScaleToDpi(7, dpi);
    MainLayout l = DesignedLayout(dpi);
    SetHeight(l.tree1, windowHeight - Height(l.label1) - Height(l.list1) - Height(l.targetsUnique) -
                           Height(l.goButton) - frameAndGaps);
    SetWidth(l.tree1, windowWidth / 2 - halfFrameAndGaps);
    SetTop(l.list1, l.tree1.top + Height(l.tree1) + narrowGap);
    SetWidth(l.list1, Width(l.tree1));
    SetWidth(l.label1, Width(l.tree1));
    SetLeft(l.tree2, l.tree1.left + Width(l.tree1) + gap);
    SetHeight(l.tree2, Height(l.tree1));
    SetWidth(l.tree2, Width(l.tree1));
    SetTop(l.list2, l.list1.top);
    SetLeft(l.list2, l.tree2.left);
    SetWidth(l.list2, Width(l.tree2));
    SetLeft(l.label2, l.tree2.left);
    SetWidth(l.label2, Width(l.tree2));
    SetTop(l.targetsUnique, l.list1.top + Height(l.list1) + gap);
    SetWidth(l.targetsUnique, Width(l.tree1) + Width(l.tree2) + gap);
    SetTop(l.goButton, l.targetsUnique.top + Height(l.targetsUnique) + gap);
    SetWidth(l.goButton, Width(l.targetsUnique));
    return l;
}

RECT DesignedWindowRect(UINT dpi) { return Rect(192, 105, 543, 555, dpi); }

SIZE MinimumWindowSize(UINT dpi) { return {ScaleToDpi(543, dpi), ScaleToDpi(445, dpi)}; }

}  // namespace tolvane
