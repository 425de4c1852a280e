/*
 * Checks the layout arithmetic against tables of figures written out as numbers, so a changed
 * constant or rounding in the layout code shows up as a mismatch. No window is created: each test
 * passes an outer size, a DPI or both to the layout functions and compares the rectangles and
 * sizes they return. The first test covers 96 DPI, the second the same rules at higher DPIs, the
 * third the window's own place and minimum size. An intended change to a rule means working the
 * table figures out again.
 */
#include "app/layout.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// One row: an outer window size and the pixels expected from it at 96 DPI. Figures shared by both
// columns appear once, and those that do not vary with the window size stand in the test body.
struct LayoutCase {
    const char* name;
    int windowWidth, windowHeight;
    int treeHeight, columnWidth, listTop, rightLeft, checkTop, buttonTop, fullWidth;
};

TEST(Layout, FollowsTheWindowSize) {
    // For 543 x 555 the trees get 555 - 20 - 105 - 17 - 33 - 68 = 312 pixels, one less than the
    // designed 313, so the rules do not simply reproduce the designed places. The column is 543 /
    // 2 - 14 = 257, and 801 gives the same 386 as 800 because the halving drops the remainder.
    const LayoutCase cases[] = {
        {"designed size", 543, 555, 312, 257, 345, 272, 457, 481, 521},
        {"minimum size", 543, 445, 202, 257, 235, 272, 347, 371, 521},
        {"800 wide", 800, 555, 312, 386, 345, 401, 457, 481, 779},
        {"odd width divides whole", 801, 555, 312, 386, 345, 401, 457, 481, 779},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The DPI is left to its default, 96, where scaling changes nothing.
        const MainLayout l = ComputeLayout(c.windowWidth, c.windowHeight);
        for (const RECT* tree : {&l.tree1, &l.tree2}) {
            EXPECT_EQ(tree->top, 32);
            EXPECT_EQ(Height(*tree), c.treeHeight);
            EXPECT_EQ(Width(*tree), c.columnWidth);
        }
        for (const RECT* list : {&l.list1, &l.list2}) {
            EXPECT_EQ(list->top, c.listTop);
            EXPECT_EQ(Height(*list), 105);
            EXPECT_EQ(Width(*list), c.columnWidth);
        }
        EXPECT_EQ(l.tree1.left, 8);
        EXPECT_EQ(l.list1.left, 8);
        EXPECT_EQ(l.tree2.left, c.rightLeft);
        EXPECT_EQ(l.list2.left, c.rightLeft);
        EXPECT_EQ(l.label2.left, c.rightLeft);
        EXPECT_EQ(Width(l.label1), c.columnWidth);
        EXPECT_EQ(Width(l.label2), c.columnWidth);
        EXPECT_EQ(l.label1.top, 8);
        EXPECT_EQ(Height(l.label1), 20);
        EXPECT_EQ(l.targetsUnique.top, c.checkTop);
        EXPECT_EQ(l.goButton.top, c.buttonTop);
        // Both columns and the gap between them: 257 + 257 + 7 = 521.
        EXPECT_EQ(Width(l.targetsUnique), c.fullWidth);
        EXPECT_EQ(Width(l.goButton), c.fullWidth);
        EXPECT_EQ(Height(l.targetsUnique), 17);
        EXPECT_EQ(Height(l.goButton), 33);
    }
}

// A designed form scaled: every designed figure and the rules' constants multiplied by the
// DPI over 96 as MulDiv rounds (worked out by hand), at the window's designed and minimum
// sizes at that DPI. At 144 the 543 x 555 window is 815 x 833.
struct ScaledCase {
    const char* name;
    UINT dpi;
    int windowWidth, windowHeight;
    int left, treeTop, treeHeight, columnWidth, listTop, listHeight, rightLeft;
    int labelHeight, checkTop, checkHeight, buttonTop, buttonHeight, fullWidth;
};

TEST(Layout, ScalesWithTheDpi) {
    // Each part is rounded before the sums. At 144 the gap of 7 becomes 11, so the right column
    // starts at 12 + 386 + 11 = 409.
    const ScaledCase cases[] = {
        {"120, designed size", 120, 679, 694, 10, 40, 391, 321, 432, 131, 340, 25, 572, 21, 602, 41, 651},
        {"120, minimum size", 120, 679, 556, 10, 40, 253, 321, 294, 131, 340, 25, 434, 21, 464, 41, 651},
        {"144, designed size", 144, 815, 833, 12, 48, 467, 386, 517, 158, 409, 30, 686, 26, 723, 50, 783},
        {"144, minimum size", 144, 815, 668, 12, 48, 302, 386, 352, 158, 409, 30, 521, 26, 558, 50, 783},
        {"144, 1200 wide", 144, 1200, 833, 12, 48, 467, 579, 517, 158, 602, 30, 686, 26, 723, 50, 1169},
        {"192, designed size", 192, 1086, 1110, 16, 64, 624, 515, 690, 210, 545, 40, 914, 34, 962, 66, 1044},
        {"192, minimum size", 192, 1086, 890, 16, 64, 404, 515, 470, 210, 545, 40, 694, 34, 742, 66, 1044},
    };
    for (const ScaledCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MainLayout l = ComputeLayout(c.windowWidth, c.windowHeight, c.dpi);
        for (const RECT* tree : {&l.tree1, &l.tree2}) {
            EXPECT_EQ(tree->top, c.treeTop);
            EXPECT_EQ(Height(*tree), c.treeHeight);
            EXPECT_EQ(Width(*tree), c.columnWidth);
        }
        for (const RECT* list : {&l.list1, &l.list2}) {
            EXPECT_EQ(list->top, c.listTop);
            EXPECT_EQ(Height(*list), c.listHeight);
            EXPECT_EQ(Width(*list), c.columnWidth);
        }
        for (const RECT* leftColumn : {&l.label1, &l.tree1, &l.list1, &l.targetsUnique, &l.goButton})
            EXPECT_EQ(leftColumn->left, c.left);
        for (const RECT* rightColumn : {&l.label2, &l.tree2, &l.list2}) EXPECT_EQ(rightColumn->left, c.rightLeft);
        for (const RECT* label : {&l.label1, &l.label2}) {
            EXPECT_EQ(label->top, c.left);  // designed 8, as the left edge
            EXPECT_EQ(Height(*label), c.labelHeight);
            EXPECT_EQ(Width(*label), c.columnWidth);
        }
        EXPECT_EQ(l.targetsUnique.top, c.checkTop);
        EXPECT_EQ(Height(l.targetsUnique), c.checkHeight);
        EXPECT_EQ(l.goButton.top, c.buttonTop);
        EXPECT_EQ(Height(l.goButton), c.buttonHeight);
        EXPECT_EQ(Width(l.targetsUnique), c.fullWidth);
        EXPECT_EQ(Width(l.goButton), c.fullWidth);
    }
}

TEST(Layout, TheWindowsDesignedPlaceAndMinimumSizeScale) {
    const struct {
        UINT dpi;
        // Edges, not a width and height: the size is scaled and then added to the scaled corner.
        // At 144 the bottom is 158 + 833 = 991, while scaling the edge 660 directly would give
        // 990.
        RECT window;
        SIZE minimum;
    } cases[] = {
        {96, {192, 105, 735, 660}, {543, 445}},
        {120, {240, 131, 919, 825}, {679, 556}},
        {144, {288, 158, 1103, 991}, {815, 668}},
        {192, {384, 210, 1470, 1320}, {1086, 890}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        const RECT window = DesignedWindowRect(c.dpi);
        EXPECT_EQ(window.left, c.window.left);
        EXPECT_EQ(window.top, c.window.top);
        EXPECT_EQ(window.right, c.window.right);
        EXPECT_EQ(window.bottom, c.window.bottom);
        EXPECT_EQ(MinimumWindowSize(c.dpi).cx, c.minimum.cx);
        EXPECT_EQ(MinimumWindowSize(c.dpi).cy, c.minimum.cy);
    }
}

}  // namespace
}  // namespace tolvane
