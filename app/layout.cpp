/*
 * Places the main window's controls by taking the designed rectangles and stretching or shifting
 * them to fit an outer window size, with small helpers that move a rectangle without resizing it
 * or resize it from its fixed left or top edge.
 */
#include "app/layout.h"

namespace tolvane {
namespace {

RECT Rect(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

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

MainLayout DesignedLayout() {
    MainLayout l;
    l.label1 = Rect(8, 8, 167, 20);
    l.label2 = Rect(272, 8, 188, 20);
    l.tree1 = Rect(8, 32, 257, 313);
    l.tree2 = Rect(272, 32, 257, 313);
    l.list1 = Rect(8, 352, 257, 105);
    l.list2 = Rect(272, 352, 257, 105);
    l.targetsUnique = Rect(8, 464, 521, 17);
    l.goButton = Rect(8, 488, 521, 33);
    return l;
}

// The rules run in this order, each reading what the ones before it set. The constants
// are pixels and are not scaled.
MainLayout ComputeLayout(int windowWidth, int windowHeight) {
    MainLayout l = DesignedLayout();
    // The trees take the height the other rows leave: 555 gives 555 - 20 - 105 - 17 - 33 - 68 =
    // 312.
    SetHeight(l.tree1, windowHeight - Height(l.label1) - Height(l.list1) - Height(l.targetsUnique) -
                           Height(l.goButton) - 68);
    // Integer division drops an odd pixel, so 800 and 801 both give 400 - 14 = 386.
    SetWidth(l.tree1, windowWidth / 2 - 14);
    SetTop(l.list1, l.tree1.top + Height(l.tree1) + 1);
    SetWidth(l.list1, Width(l.tree1));
    SetWidth(l.label1, Width(l.tree1));
    SetLeft(l.tree2, l.tree1.left + Width(l.tree1) + 7);
    SetHeight(l.tree2, Height(l.tree1));
    SetWidth(l.tree2, Width(l.tree1));
    SetTop(l.list2, l.list1.top);
    SetLeft(l.list2, l.tree2.left);
    SetWidth(l.list2, Width(l.tree2));
    SetLeft(l.label2, l.tree2.left);
    SetWidth(l.label2, Width(l.tree2));
    SetTop(l.targetsUnique, l.list1.top + Height(l.list1) + 7);
    SetWidth(l.targetsUnique, Width(l.tree1) + Width(l.tree2) + 7);
    SetTop(l.goButton, l.targetsUnique.top + Height(l.targetsUnique) + 7);
    SetWidth(l.goButton, Width(l.targetsUnique));
    return l;
}

}  // namespace tolvane
