/*
 * Checks the contrast figures by themselves, then the choice of text colour together with
 * GradientColoursUnder, which supplies the background colours found beneath a span of the band.
 * The last test pins down which gradient steps such a span covers, on which the colour choice
 * depends.
 */
#include "caption/text_contrast.h"

#include <gtest/gtest.h>

#include <vector>

#include "caption/gradient_caption.h"

namespace tolvane {
namespace {

// Values published with WCAG 2 and by its contrast checkers.
TEST(TextContrast, ContrastRatioMatchesTheWcagFigures) {
    struct Case {
        const char* name;
        COLORREF a, b;
        double ratio;
    } cases[] = {
        {"black on white", RGB(0, 0, 0), RGB(255, 255, 255), 21.0},
        {"equal colours", RGB(10, 36, 106), RGB(10, 36, 106), 1.0},
        {"#767676 on white, the lightest grey that passes 4.5", RGB(0x76, 0x76, 0x76), RGB(255, 255, 255), 4.54},
        {"#777777 on white, just short of it", RGB(0x77, 0x77, 0x77), RGB(255, 255, 255), 4.48},
        {"pure red on white", RGB(255, 0, 0), RGB(255, 255, 255), 4.0},
        {"pure blue on black", RGB(0, 0, 255), RGB(0, 0, 0), 2.44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The figures are rounded to two decimals, so half a unit of the last one is allowed.
        EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.005);
        EXPECT_DOUBLE_EQ(ContrastRatio(c.a, c.b), ContrastRatio(c.b, c.a));
    }
}

// The active band's text over a table of colour schemes: window text (the gradient's
// start), active caption (its end) and caption text, with the text where the title bar
// puts it, after the small icon, or elsewhere on the band.
TEST(TextContrast, ActiveCaptionTextColourPerColourScheme) {
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    // The band is 400 pixels wide. Text from 26 starts 22 pixels in, near the window-text colour;
    // text from 300 to 380 lies 296 to 376 pixels in, near the active-caption colour.
    const RECT band{4, 4, 404, 22};
    struct Case {
        const char* name;
        COLORREF windowText, activeCaption, captionText;
        int textLeft, textRight;
        COLORREF expected;
    } cases[] = {
        {"Windows 10 and 7 defaults: black on the black end turns white", black, RGB(153, 180, 209), black, 26, 76,
         white},
        {"Windows 2000 classic: white on black to navy stays", black, RGB(10, 36, 106), white, 26, 76, white},
        {"Wine 8 defaults: black on black to sky blue turns white", black, RGB(50, 150, 250), black, 26, 76, white},
        {"Windows 10 colours with the text at the light end: black stays", black, RGB(153, 180, 209), black, 300,
         380, black},
        {"dark text on a light window-text colour stays", white, RGB(0, 0, 128), black, 26, 76, black},
        {"across the whole band from black to white neither reads: the caption-text colour stays", black, white,
         white, 4, 404, white},
        {"readable enough (4.6:1), though the opposite would contrast more: stays", black, black,
         RGB(118, 118, 118), 26, 76, RGB(118, 118, 118)},
        {"too faint (2.6:1) but the opposite is fainter still: stays", RGB(128, 128, 128), RGB(128, 128, 128),
         RGB(64, 64, 64), 26, 76, RGB(64, 64, 64)},
        {"too faint (1.6:1), the opposite reads better (4.5:1): turns", RGB(40, 40, 40), RGB(60, 60, 60), RGB(90, 90, 90), 26, 76,
         RGB(165, 165, 165)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<COLORREF> under =
            GradientColoursUnder(band, c.windowText, c.activeCaption, c.textLeft, c.textRight);
        // With no backgrounds ReadableTextColour returns the preferred colour, so the cases that
        // expect the text to stay would pass without testing anything.
        ASSERT_FALSE(under.empty());
        EXPECT_EQ(ReadableTextColour(c.captionText, under), c.expected);
    }
}

// The steps the gradient paints under a span of columns, against the band painted in
// 64 columns of one pixel per step.
TEST(TextContrast, GradientColoursUnderASpanAreTheStepsPaintedThere) {
    const RECT band{10, 0, 74, 1};
    // Between 64 colours lie 63 intervals, which divide 252, 126 and 63 into steps of 4, 2 and 1.
    // An even gradient thus needs no rounding and has no two colours alike, so a span off by one
    // column shows.
    const COLORREF from = RGB(0, 0, 0), to = RGB(252, 126, 63);
    const std::vector<COLORREF> all = GradientColoursUnder(band, from, to, band.left, band.right);
    // The cases below slice this list by index, so its size must be certain first.
    ASSERT_EQ(all.size(), 64u);
    EXPECT_EQ(all.front(), from);
    EXPECT_EQ(all.back(), to);
    // The right edge is exclusive and first counts from the band's left edge at 10: 12 to 20
    // starts at step 2 and covers 8. 73 to 90 is cut off at the band's end, 74, leaving step 63
    // alone. A span that ends where the band begins, or has no width, covers nothing.
    struct Case {
        int left, right;
        size_t first, count;
    } cases[] = {{10, 11, 0, 1}, {12, 20, 2, 8}, {73, 90, 63, 1}, {0, 10, 0, 0}, {40, 40, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + ".." + std::to_string(c.right));
        const std::vector<COLORREF> under = GradientColoursUnder(band, from, to, c.left, c.right);
        EXPECT_EQ(under, std::vector<COLORREF>(all.begin() + c.first, all.begin() + c.first + c.count));
    }
}

}  // namespace
}  // namespace tolvane
