/*
 * Checks ComputeLayout against a table of window sizes with hand-worked positions, so a change to
 * one rule shows up in the rows that depend on it.
 */
#include "app/layout.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// The expected numbers hold for both sides at once: columnWidth is shared by the trees, lists and
// labels, and rightLeft is the left edge of the right-hand column.
struct LayoutCase {
    const char* name;
    int windowWidth, windowHeight;
    int treeHeight, columnWidth, listTop, rightLeft, checkTop, buttonTop, fullWidth;
};

TEST(Layout, FollowsTheWindowSize) {
    const LayoutCase cases[] = {
        {"designed size", 543, 555, 312, 257, 345, 272, 457, 481, 521},
        {"minimum size", 543, 445, 202, 257, 235, 272, 347, 371, 521},
        {"800 wide", 800, 555, 312, 386, 345, 401, 457, 481, 779},
        {"odd width divides whole", 801, 555, 312, 386, 345, 401, 457, 481, 779},
    };
    // At 800 wide a column is 386, so the right one starts at 8 + 386 + 7 = 401 and the full width
    // is 386 + 386 + 7 = 779.
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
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
        // The top row and the heights of the fixed rows must not change with the window.
        EXPECT_EQ(l.label1.top, 8);
        EXPECT_EQ(Height(l.label1), 20);
        EXPECT_EQ(l.targetsUnique.top, c.checkTop);
        EXPECT_EQ(l.goButton.top, c.buttonTop);
        EXPECT_EQ(Width(l.targetsUnique), c.fullWidth);
        EXPECT_EQ(Width(l.goButton), c.fullWidth);
        EXPECT_EQ(Height(l.targetsUnique), 17);
        EXPECT_EQ(Height(l.goButton), 33);
    }
}

}  // namespace
}  // namespace tolvane
