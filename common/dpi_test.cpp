#include "common/dpi.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

// Designed figures of the main window and their scaled values, worked out by hand: MulDiv
// rounds to the nearest whole number, a half away from zero.
TEST(ScaleToDpi, RoundsAsMulDivDoes) {
    const struct {
        int designed;
        UINT dpi;
        int scaled;
    } cases[] = {
        {543, 96, 543},    // the design's own DPI changes nothing
        {543, 144, 815},   // 814.5
        {555, 144, 833},   // 832.5
        {445, 144, 668},   // 667.5
        {555, 120, 694},   // 693.75
        {105, 120, 131},   // 131.25
        {1, 144, 2},       // 1.5
        {1, 120, 1},       // 1.25
        {7, 144, 11},      // 10.5
        {-11, 144, -17},   // a font height: -16.5, away from zero
        {-11, 120, -14},   // -13.75
        {-16, 192, -32},
        {543, 192, 1086},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.designed) + " at " + std::to_string(c.dpi));
        EXPECT_EQ(ScaleToDpi(c.designed, c.dpi), c.scaled);
    }
}

// The icon sizes the windows ask for at a DPI: the system's small and large icon metrics,
// which Windows 10 (and Wine) scale with the DPI asked for, whatever the screen's.
TEST(SystemMetricForDpi, IconSizesFollowTheDpiAskedFor) {
    const struct {
        UINT dpi;
        int small, large;
    } cases[] = {{96, 16, 32}, {120, 20, 40}, {144, 24, 48}, {192, 32, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(SystemMetricForDpi(SM_CXSMICON, c.dpi), c.small);
        EXPECT_EQ(SystemMetricForDpi(SM_CXICON, c.dpi), c.large);
    }
}

}  // namespace
}  // namespace tolvane
