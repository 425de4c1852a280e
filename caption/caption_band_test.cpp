#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "caption/gradient_caption.h"
#include "tests/support/canvas.h"
#include "common/handles.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

using testing::Canvas;
using testing::DifferingPixels;
using testing::Utf8;

// A colour no painter here uses, to see what was left untouched.
const COLORREF kSentinel = RGB(0xFE, 0x01, 0xFD);
const wchar_t kText[] = L"Tolvane";

int WidestChannelGap(COLORREF a, COLORREF b) {
    return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                     std::abs(GetBValue(a) - GetBValue(b))});
}

class CaptionBandTest : public ::testing::Test {
protected:
    GdiObject font_{CreateCaptionFont()};
    HICON icon_ = ::LoadIconW(nullptr, IDI_APPLICATION);

    // Text width in the caption font, as DrawText measures it.
    int TextWidth(const std::wstring& text) const {
        Canvas canvas(8, 8, kSentinel);
        const SelectedObject selected(canvas.dc(), font_.get());
        RECT r{0, 0, 0, 0};
        ::DrawTextW(canvas.dc(), text.c_str(), static_cast<int>(text.size()), &r,
                    DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
        return r.right - r.left;
    }

    // The longest start of text that fits with "..." after it, or text itself when it fits.
    std::wstring ExpectedShortening(const std::wstring& text, int room) const {
        if (TextWidth(text) <= room) return text;
        for (size_t keep = text.size() - 1; keep > 0; --keep) {
            const std::wstring candidate = text.substr(0, keep) + L"...";
            if (TextWidth(candidate) <= room) return candidate;
        }
        return L"...";
    }
};

TEST_F(CaptionBandTest, ActiveBandIsA64StepGradientFromWindowTextToActiveCaption) {
    const COLORREF from = ::GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF to = ::GetSysColor(COLOR_ACTIVECAPTION);
    // 64 distinct colours need a channel that changes by at least 63 over the band.
    ASSERT_GE(WidestChannelGap(from, to), 63) << "system colours too close for this check";
    Canvas canvas(640, 40, kSentinel);
    ASSERT_TRUE(canvas.ok());

    PaintCaptionBand(canvas.dc(), RECT{0, 0, 640, 40}, true, icon_, kText, static_cast<HFONT>(font_.get()));

    // Rows above the centred icon and text show the gradient alone.
    for (int y : {0, 1, 39}) {
        SCOPED_TRACE(y);
        const std::vector<COLORREF> row = canvas.Row(y);
        EXPECT_EQ(row.front(), from);
        EXPECT_EQ(row.back(), to);
        std::vector<int> runs{1};
        for (size_t x = 1; x < row.size(); ++x) {
            if (row[x] == row[x - 1])
                ++runs.back();
            else
                runs.push_back(1);
        }
        EXPECT_EQ(std::set<COLORREF>(row.begin(), row.end()).size(), 64u);
        EXPECT_EQ(runs.size(), 64u);
        EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](int run) { return run == 10; }));
    }
}

TEST_F(CaptionBandTest, InactiveBandIsThePlainInactiveCaptionColour) {
    const COLORREF plain = ::GetSysColor(COLOR_INACTIVECAPTION);
    Canvas canvas(300, 40, kSentinel);
    ASSERT_TRUE(canvas.ok());

    PaintCaptionBand(canvas.dc(), RECT{0, 0, 300, 40}, false, icon_, kText, static_cast<HFONT>(font_.get()));

    for (int y : {0, 1, 39}) {
        SCOPED_TRACE(y);
        const std::vector<COLORREF> row = canvas.Row(y);
        EXPECT_TRUE(std::all_of(row.begin(), row.end(), [plain](COLORREF c) { return c == plain; }));
    }
}

TEST_F(CaptionBandTest, PaintsOnlyInsideTheBand) {
    Canvas canvas(200, 40, kSentinel);
    ASSERT_TRUE(canvas.ok());
    const RECT band{30, 10, 170, 30};

    PaintCaptionBand(canvas.dc(), band, true, icon_, L"A much longer caption than the band can hold",
                     static_cast<HFONT>(font_.get()));

    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const bool inside = x >= band.left && x < band.right && y >= band.top && y < band.bottom;
            if ((canvas.At(x, y) == kSentinel) == inside) {
                ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " left unpainted" : " painted outside");
                return;
            }
        }
    }
}

// The oracle: the band painted without text, with the expected (shortened) text drawn on it
// by DrawText alone, where the painter puts text.
TEST_F(CaptionBandTest, TextIsShortenedWithEllipsisWhenItDoesNotFit) {
    const int full = TextWidth(kText);
    ASSERT_GT(full, 20);
    struct Case {
        const char* name;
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
        const RECT probe = CaptionTextRect(RECT{0, 0, 1000, 24}, c.withIcon);
        const int bandWidth = 1000 - (probe.right - probe.left) + c.room;
        const RECT band{5, 3, 5 + bandWidth, 27};
        const RECT textRect = CaptionTextRect(band, c.withIcon);
        ASSERT_EQ(textRect.right - textRect.left, c.room);
        const std::wstring expected = ExpectedShortening(kText, c.room);
        EXPECT_EQ(expected != kText, c.shortened) << Utf8(expected);

        Canvas painted(bandWidth + 10, 30, kSentinel);
        PaintCaptionBand(painted.dc(), band, c.active, icon, kText, static_cast<HFONT>(font_.get()));

        Canvas reference(bandWidth + 10, 30, kSentinel);
        PaintCaptionBand(reference.dc(), band, c.active, icon, L"", static_cast<HFONT>(font_.get()));
        {
            const SelectedObject selected(reference.dc(), font_.get());
            ::SetBkMode(reference.dc(), TRANSPARENT);
            ::SetTextColor(reference.dc(), ::GetSysColor(c.active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
            RECT r = textRect;
            ::DrawTextW(reference.dc(), expected.c_str(), static_cast<int>(expected.size()), &r,
                        DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        }
        EXPECT_EQ(DifferingPixels(painted, reference), 0);

        // And the text is really there: without it the band looks different.
        Canvas textless(bandWidth + 10, 30, kSentinel);
        PaintCaptionBand(textless.dc(), band, c.active, icon, L"", static_cast<HFONT>(font_.get()));
        EXPECT_GT(DifferingPixels(painted, textless), 0);
    }
}

}  // namespace
}  // namespace tolvane
