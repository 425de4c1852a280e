/*
 * Checks the caption band's painting pixel by pixel on off-screen canvases that start out in a
 * sentinel colour. The expected results come from three sources: colours worked out from the
 * system colours, a second painting of the same band without text, or text drawn by DrawText alone
 * on such a textless band. Tests about shortening and readability set their own system colours
 * before painting, because the painter reads these colours at the moment it draws. The font, the
 * icon and the measuring of text are shared through a fixture, so that expected and painted text
 * are laid out alike.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "caption/gradient_caption.h"
#include "caption/text_contrast.h"
#include "tests/support/canvas.h"
#include "common/dpi.h"
#include "common/handles.h"
#include "tests/support/gui_support.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

using testing::Canvas;
using testing::DifferingPixels;
using testing::ScopedSystemColours;
using testing::Utf8;

// A colour no painter here uses, to see what was left untouched.
const COLORREF kSentinel = RGB(0xFE, 0x01, 0xFD);
const wchar_t kText[] = L"Tolvane";

// The caption font drawn without smoothing, so every pixel of the text is in its colour.
HFONT CreateUnsmoothedCaptionFont() {
    NONCLIENTMETRICSW metrics{};
    // The system reads cbSize to learn which layout of the structure it is to fill, so it must be
    // set before the call.
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    // Smoothed glyph edges are blends of text and band colours, and an exact comparison with one
    // expected colour would count them as wrong.
    metrics.lfCaptionFont.lfQuality = NONANTIALIASED_QUALITY;
    // The caller owns the font and has to delete it; the test below hands it to a GdiObject.
    return ::CreateFontIndirectW(&metrics.lfCaptionFont);
}

// The largest difference in red, green or blue, whichever way it runs. The channels are bytes that
// widen to int before the subtraction, so a falling channel gives a negative number for abs rather
// than wrapping. Black against RGB(153, 180, 209) gives 209.
int WidestChannelGap(COLORREF a, COLORREF b) {
    return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                     std::abs(GetBValue(a) - GetBValue(b))});
}

class CaptionBandTest : public ::testing::Test {
protected:
    // Made for the system DPI, the same value the tests pass to the painter and to
    // CaptionTextRect, so font, icon and margins share one scale.
    GdiObject font_{CreateCaptionFont(SystemDpi())};
    // A stock icon shared by the system, which must not be destroyed, hence the bare handle.
    HICON icon_ = ::LoadIconW(nullptr, IDI_APPLICATION);

    // Text width in the caption font, as DrawText measures it.
    int TextWidth(const std::wstring& text) const {
        // The canvas serves for its DC alone: DT_CALCRECT measures without drawing, so 8 by 8
        // pixels do for text of any width.
        Canvas canvas(8, 8, kSentinel);
        // Declared after the canvas and therefore destroyed before it, while the DC still exists.
        const SelectedObject selected(canvas.dc(), font_.get());
        RECT r{0, 0, 0, 0};
        ::DrawTextW(canvas.dc(), text.c_str(), static_cast<int>(text.size()), &r,
                    DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
        return r.right - r.left;
    }

    // The longest start of text that fits with "..." after it, or text itself when it fits.
    std::wstring ExpectedShortening(const std::wstring& text, int room) const {
        if (TextWidth(text) <= room) return text;
        // Tries the longest start first, so the first candidate that fits is the answer. Each one
        // is measured whole, dots included, rather than by adding up widths.
        for (size_t keep = text.size() - 1; keep > 0; --keep) {
            const std::wstring candidate = text.substr(0, keep) + L"...";
            if (TextWidth(candidate) <= room) return candidate;
        }
        // Not even one character fits beside the dots, so the dots stand alone.
        return L"...";
    }
};

TEST_F(CaptionBandTest, ActiveBandIsA64StepGradientFromWindowTextToActiveCaption) {
    const COLORREF from = ::GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF to = ::GetSysColor(COLOR_ACTIVECAPTION);
    // 64 distinct colours need a channel that changes by at least 63 over the band.
    ASSERT_GE(WidestChannelGap(from, to), 63) << "system colours too close for this check";
    // 640 pixels over 64 steps make each step exactly 10 columns wide, with no rounding between
    // steps; the run lengths below rely on this.
    Canvas canvas(640, 40, kSentinel);
    ASSERT_TRUE(canvas.ok());

    PaintCaptionBand(canvas.dc(), RECT{0, 0, 640, 40}, true, icon_, kText, static_cast<HFONT>(font_.get()),
                     SystemDpi());

    // Rows above the centred icon and text show the gradient alone.
    for (int y : {0, 1, 39}) {
        SCOPED_TRACE(y);
        const std::vector<COLORREF> row = canvas.Row(y);
        // Step 0 adds nothing to the first colour and step 63 adds the full difference times
        // 63/63, so both ends are exact despite the integer division.
        EXPECT_EQ(row.front(), from);
        EXPECT_EQ(row.back(), to);
        // Lengths of the stretches of equal colour, starting with one for the first pixel, which
        // is why the loop starts at 1.
        std::vector<int> runs{1};
        for (size_t x = 1; x < row.size(); ++x) {
            if (row[x] == row[x - 1])
                ++runs.back();
            else
                runs.push_back(1);
        }
        // The set shows that the colours are distinct, the runs that none comes back later in the
        // row. A colour that recurred would leave the number of runs above the size of the set.
        EXPECT_EQ(std::set<COLORREF>(row.begin(), row.end()).size(), 64u);
        EXPECT_EQ(runs.size(), 64u);
        EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](int run) { return run == 10; }));
    }
}

TEST_F(CaptionBandTest, InactiveBandIsThePlainInactiveCaptionColour) {
    const COLORREF plain = ::GetSysColor(COLOR_INACTIVECAPTION);
    Canvas canvas(300, 40, kSentinel);
    ASSERT_TRUE(canvas.ok());

    PaintCaptionBand(canvas.dc(), RECT{0, 0, 300, 40}, false, icon_, kText, static_cast<HFONT>(font_.get()),
                     SystemDpi());

    for (int y : {0, 1, 39}) {
        SCOPED_TRACE(y);
        const std::vector<COLORREF> row = canvas.Row(y);
        EXPECT_TRUE(std::all_of(row.begin(), row.end(), [plain](COLORREF c) { return c == plain; }));
    }
}

TEST_F(CaptionBandTest, PaintsOnlyInsideTheBand) {
    Canvas canvas(200, 40, kSentinel);
    ASSERT_TRUE(canvas.ok());
    // Leaves a border of 30 columns and 10 rows of sentinel on each side, where overlong text or a
    // misplaced fill would show.
    const RECT band{30, 10, 170, 30};

    PaintCaptionBand(canvas.dc(), band, true, icon_, L"A much longer caption than the band can hold",
                     static_cast<HFONT>(font_.get()), SystemDpi());

    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const bool inside = x >= band.left && x < band.right && y >= band.top && y < band.bottom;
            // Both sides are truth values, and a pixel is wrong when they agree: still sentinel
            // inside the band, or changed outside it.
            if ((canvas.At(x, y) == kSentinel) == inside) {
                ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " left unpainted" : " painted outside");
                // One bad pixel is enough; going on could report thousands.
                return;
            }
        }
    }
}

// The oracle: the band painted without text, with the expected (shortened) text drawn on it
// by DrawText alone, where the painter puts text.
TEST_F(CaptionBandTest, TextIsShortenedWithEllipsisWhenItDoesNotFit) {
    // Colours in which the caption-text colour reads all along the band, so that it is the
    // colour the text is drawn in.
    const ScopedSystemColours colours{
        {COLOR_WINDOWTEXT, RGB(0, 0, 0)}, {COLOR_ACTIVECAPTION, RGB(10, 36, 106)}, {COLOR_CAPTIONTEXT, RGB(255, 255, 255)}};
    const int full = TextWidth(kText);
    // Keeps half the width a usable room of at least 10 pixels for the shortened cases.
    ASSERT_GT(full, 20);
    struct Case {
        const char* name;
        // Width in pixels left for the text itself, after margins and icon.
        int room;
        bool active;
        bool withIcon;
        bool shortened;
    } cases[] = {
        {"ample room, active", full + 20, true, true, false},
        {"exact room, inactive", full, false, true, false},
        {"one pixel short", full - 1, true, true, true},
        {"half the room, inactive", full / 2, false, true, true},
        {"half the room, no icon", full / 2, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HICON icon = c.withIcon ? icon_ : nullptr;
        // Measures what margins and icon take from a band, so that a band can be built for a
        // wanted room. With a 16-pixel icon the text rectangle runs from 22 to 998, which is 976
        // wide; 24 are taken, and a room of 50 needs a band of 74.
        const RECT probe = CaptionTextRect(RECT{0, 0, 1000, 24}, c.withIcon, SystemDpi());
        const int bandWidth = 1000 - (probe.right - probe.left) + c.room;
        // Starts away from the origin, so that a painter mixing up band and canvas coordinates
        // would be caught.
        const RECT band{5, 3, 5 + bandWidth, 27};
        const RECT textRect = CaptionTextRect(band, c.withIcon, SystemDpi());
        ASSERT_EQ(textRect.right - textRect.left, c.room);
        const std::wstring expected = ExpectedShortening(kText, c.room);
        EXPECT_EQ(expected != kText, c.shortened) << Utf8(expected);

        Canvas painted(bandWidth + 10, 30, kSentinel);
        PaintCaptionBand(painted.dc(), band, c.active, icon, kText, static_cast<HFONT>(font_.get()), SystemDpi());

        Canvas reference(bandWidth + 10, 30, kSentinel);
        // With empty text the painter stops after background and icon, which leaves the ground for
        // the reference text.
        PaintCaptionBand(reference.dc(), band, c.active, icon, L"", static_cast<HFONT>(font_.get()), SystemDpi());
        {
            const SelectedObject selected(reference.dc(), font_.get());
            ::SetBkMode(reference.dc(), TRANSPARENT);
            ::SetTextColor(reference.dc(), ::GetSysColor(c.active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
            // The painter's flags without DT_END_ELLIPSIS, since the expected text already carries
            // its dots.
            RECT r = textRect;
            ::DrawTextW(reference.dc(), expected.c_str(), static_cast<int>(expected.size()), &r,
                        DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        }
        EXPECT_EQ(DifferingPixels(painted, reference), 0);

        // And the text is really there: without it the band looks different.
        Canvas textless(bandWidth + 10, 30, kSentinel);
        PaintCaptionBand(textless.dc(), band, c.active, icon, L"", static_cast<HFONT>(font_.get()), SystemDpi());
        // Guards the comparison above, which two bands without any text would also pass.
        EXPECT_GT(DifferingPixels(painted, textless), 0);
    }
}

// The text's pixels are found by painting the band once more without text. Each row sets
// a colour scheme, paints and checks the colour of every text pixel, and where the scheme
// allows, that each contrasts enough with the band pixel it covers.
TEST_F(CaptionBandTest, TitleTextReadsOnTheBandUnderEachColourScheme) {
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    struct Case {
        const char* name;
        COLORREF windowText, activeCaption, captionText, inactiveCaption, inactiveCaptionText;
        bool active;
        // The black caption text must turn white in the active rows that start from black. With a
        // 16-pixel icon the text begins at column 22, in step 3 of 64, where the Windows 10 band
        // is still RGB(7, 8, 9).
        COLORREF expected;
        // False where the scheme's own inactive pair is too faint; the painter passes that colour
        // on unchanged, so contrast is not demanded there.
        bool readable;
    } cases[] = {
        {"Windows 10 defaults, active: white over the black end", black, RGB(153, 180, 209), black,
         RGB(191, 205, 219), black, true, white, true},
        {"Windows 10 defaults, inactive: black as the system has it", black, RGB(153, 180, 209), black,
         RGB(191, 205, 219), black, false, black, true},
        {"Wine 8 defaults, active: white over the black end", black, RGB(50, 150, 250), black, RGB(128, 128, 128),
         RGB(200, 200, 200), true, white, true},
        {"Wine 8 defaults, inactive: light grey on grey as the system has it", black, RGB(50, 150, 250), black,
         RGB(128, 128, 128), RGB(200, 200, 200), false, RGB(200, 200, 200), false},
        {"Windows 2000 classic, active: white as the system has it", black, RGB(10, 36, 106), white,
         RGB(128, 128, 128), RGB(212, 208, 200), true, white, true},
        {"Windows 2000 classic, inactive: light grey on grey as the system has it", black, RGB(10, 36, 106), white,
         RGB(128, 128, 128), RGB(212, 208, 200), false, RGB(212, 208, 200), false},
        {"light window text, black caption text: black as the system has it", white, RGB(166, 202, 240), black,
         RGB(192, 192, 192), black, true, black, true},
    };
    const GdiObject font(CreateUnsmoothedCaptionFont());
    const RECT band{0, 0, 400, 22};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be in force before both paintings, and lasts until the end of this row's pass.
        const ScopedSystemColours colours{{COLOR_WINDOWTEXT, c.windowText},
                                          {COLOR_ACTIVECAPTION, c.activeCaption},
                                          {COLOR_CAPTIONTEXT, c.captionText},
                                          {COLOR_INACTIVECAPTION, c.inactiveCaption},
                                          {COLOR_INACTIVECAPTIONTEXT, c.inactiveCaptionText}};
        Canvas painted(band.right, band.bottom, kSentinel);
        PaintCaptionBand(painted.dc(), band, c.active, icon_, kText, static_cast<HFONT>(font.get()), SystemDpi());
        Canvas textless(band.right, band.bottom, kSentinel);
        PaintCaptionBand(textless.dc(), band, c.active, icon_, L"", static_cast<HFONT>(font.get()), SystemDpi());

        int textPixels = 0, wrongColour = 0, faint = 0;
        for (int y = 0; y < band.bottom; ++y) {
            for (int x = 0; x < band.right; ++x) {
                const COLORREF pixel = painted.At(x, y), beneath = textless.At(x, y);
                // Text that happens to match the band beneath it cannot be seen here and is not
                // counted.
                if (pixel == beneath) continue;
                ++textPixels;
                wrongColour += pixel != c.expected;
                faint += ContrastRatio(pixel, beneath) < kReadableContrast;
            }
        }
        // Without a minimum, a painter that drew no text would pass the two zero counts.
        EXPECT_GT(textPixels, 30);
        EXPECT_EQ(wrongColour, 0);
        if (c.readable) {
            EXPECT_EQ(faint, 0);
        }
    }
}

}  // namespace
}  // namespace tolvane
