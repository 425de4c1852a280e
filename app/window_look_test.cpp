// What the main window shows of the program: its icon on the window class, in the title
// band and so on the taskbar, and a title that reads under more than one colour scheme.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/resource.h"
#include "caption/gradient_caption.h"
#include "caption/text_contrast.h"
#include "common/dpi.h"
#include "common/handles.h"
#include "tests/support/canvas.h"
#include "tests/support/gui_support.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

using testing::Canvas;
using testing::DifferingPixels;
using testing::ScopedSystemColours;

const COLORREF kSentinel = RGB(0xFE, 0x01, 0xFD);

struct IconDeleter {
    void operator()(HICON icon) const { ::DestroyIcon(icon); }
};
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// The image of the given size from the program's icon resource, read straight from the
// resource directory rather than through LoadImage as the program does.
OwnedIcon IconFromResource(int size) {
    const HMODULE module = ::GetModuleHandleW(nullptr);
    const HRSRC group = ::FindResourceW(module, MAKEINTRESOURCEW(IDI_TOLVANE), RT_GROUP_ICON);
    if (!group) return nullptr;
    auto* directory = static_cast<BYTE*>(::LockResource(::LoadResource(module, group)));
    const int id = ::LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
    const HRSRC image = ::FindResourceW(module, MAKEINTRESOURCEW(id), RT_ICON);
    if (!image) return nullptr;
    auto* bits = static_cast<BYTE*>(::LockResource(::LoadResource(module, image)));
    return OwnedIcon(::CreateIconFromResourceEx(bits, ::SizeofResource(module, image), TRUE, 0x00030000, size, size,
                                                LR_DEFAULTCOLOR));
}

SIZE IconSize(HICON icon) {
    ICONINFO info{};
    if (!::GetIconInfo(icon, &info)) return {0, 0};
    const GdiObject colour(info.hbmColor), mask(info.hbmMask);
    BITMAP bitmap{};
    ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    return {bitmap.bmWidth, info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2};
}

// The icon drawn at its own size over the sentinel colour.
std::unique_ptr<Canvas> Drawn(HICON icon, int size) {
    auto canvas = std::make_unique<Canvas>(size, size, kSentinel);
    ::DrawIconEx(canvas->dc(), 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    return canvas;
}

class WindowLookTest : public ::testing::Test {
protected:
    void SetUp() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + ApplicationTitle()).c_str()); }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + ApplicationTitle()).c_str()); }

    // A shown, active main window.
    std::unique_ptr<TForm1> OpenWindow() {
        auto form = std::make_unique<TForm1>();
        form->Create(::GetModuleHandleW(nullptr));
        ::ShowWindow(form->hwnd(), SW_SHOWNORMAL);
        ::SetForegroundWindow(form->hwnd());
        ::SetActiveWindow(form->hwnd());
        testing::PumpPending();
        return form;
    }

    // What the screen shows of the window's caption band.
    static std::unique_ptr<Canvas> CapturedBand(HWND window) {
        const RECT band = CaptionBandRect(window);
        auto captured = std::make_unique<Canvas>(band.right - band.left, band.bottom - band.top, kSentinel);
        const WindowDc dc(window, ::GetWindowDC(window));
        ::BitBlt(captured->dc(), 0, 0, captured->width(), captured->height(), dc.get(), band.left, band.top, SRCCOPY);
        return captured;
    }

    // The band as the painter makes it, at the captured band's size.
    static std::unique_ptr<Canvas> PaintedBand(const Canvas& like, HICON icon, const std::wstring& text) {
        auto painted = std::make_unique<Canvas>(like.width(), like.height(), kSentinel);
        const GdiObject font(CreateCaptionFont(SystemDpi()));
        PaintCaptionBand(painted->dc(), RECT{0, 0, like.width(), like.height()}, true, icon, text,
                         static_cast<HFONT>(font.get()), SystemDpi());
        return painted;
    }
};

TEST_F(WindowLookTest, TheWindowClassCarriesTheProgramsIconInBothSizes) {
    auto form = OpenWindow();
    const HICON stock = ::LoadIconW(nullptr, IDI_APPLICATION);
    const struct {
        const char* name;
        int classIndex, sizeMetric;
    } cases[] = {
        {"large: Alt-Tab, the taskbar", GCLP_HICON, SM_CXICON},
        {"small: the title band, the taskbar's button", GCLP_HICONSM, SM_CXSMICON},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto icon = reinterpret_cast<HICON>(::GetClassLongPtrW(form->hwnd(), c.classIndex));
        ASSERT_NE(icon, nullptr);
        const int size = ::GetSystemMetrics(c.sizeMetric);
        const SIZE actual = IconSize(icon);
        EXPECT_EQ(actual.cx, size);
        EXPECT_EQ(actual.cy, size);
        const OwnedIcon expected = IconFromResource(size);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(DifferingPixels(*Drawn(icon, size), *Drawn(expected.get(), size)), 0);
        EXPECT_GT(DifferingPixels(*Drawn(icon, size), *Drawn(stock, size)), 0);
    }
}

TEST_F(WindowLookTest, TheCaptionBandShowsTheSmallIcon) {
    auto form = OpenWindow();
    ASSERT_EQ(::GetActiveWindow(), form->hwnd());
    const auto captured = CapturedBand(form->hwnd());
    const OwnedIcon small = IconFromResource(::GetSystemMetrics(SM_CXSMICON));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(DifferingPixels(*captured, *PaintedBand(*captured, small.get(), L"Tolvane")), 0);
    // The comparison tells the icons apart.
    EXPECT_GT(DifferingPixels(*captured, *PaintedBand(*captured, ::LoadIconW(nullptr, IDI_APPLICATION), L"Tolvane")),
              0);
}

// Wine draws the frame's buttons with the glyphs of the Marlett font, as Windows did before
// themes; without it they show as the letters "0 1 r". The prefix set-up provides it.
TEST(WindowFrame, TheFontOfTheFrameButtonsIsThere) {
    const GdiObject marlett(::CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SYMBOL_CHARSET, OUT_DEFAULT_PRECIS,
                                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Marlett"));
    const Canvas canvas(8, 8, kSentinel);
    const SelectedObject selected(canvas.dc(), marlett.get());
    wchar_t face[LF_FACESIZE] = {};
    ::GetTextFaceW(canvas.dc(), LF_FACESIZE, face);
    EXPECT_EQ(std::wstring(face), L"Marlett");
}

// Windows 10's default colours, as its HKCU\Control Panel\Colors holds them.
const std::initializer_list<std::pair<int, COLORREF>> kWindows10Colours = {
    {COLOR_SCROLLBAR, RGB(200, 200, 200)},         {COLOR_BACKGROUND, RGB(0, 0, 0)},
    {COLOR_ACTIVECAPTION, RGB(153, 180, 209)},     {COLOR_INACTIVECAPTION, RGB(191, 205, 219)},
    {COLOR_MENU, RGB(240, 240, 240)},              {COLOR_WINDOW, RGB(255, 255, 255)},
    {COLOR_WINDOWFRAME, RGB(100, 100, 100)},       {COLOR_MENUTEXT, RGB(0, 0, 0)},
    {COLOR_WINDOWTEXT, RGB(0, 0, 0)},              {COLOR_CAPTIONTEXT, RGB(0, 0, 0)},
    {COLOR_ACTIVEBORDER, RGB(180, 180, 180)},      {COLOR_INACTIVEBORDER, RGB(244, 247, 252)},
    {COLOR_APPWORKSPACE, RGB(171, 171, 171)},      {COLOR_HIGHLIGHT, RGB(0, 120, 215)},
    {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)},     {COLOR_BTNFACE, RGB(240, 240, 240)},
    {COLOR_BTNSHADOW, RGB(160, 160, 160)},         {COLOR_GRAYTEXT, RGB(109, 109, 109)},
    {COLOR_BTNTEXT, RGB(0, 0, 0)},                 {COLOR_INACTIVECAPTIONTEXT, RGB(0, 0, 0)},
    {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)},      {COLOR_3DDKSHADOW, RGB(105, 105, 105)},
    {COLOR_3DLIGHT, RGB(227, 227, 227)},           {COLOR_INFOTEXT, RGB(0, 0, 0)},
    {COLOR_INFOBK, RGB(255, 255, 225)},            {COLOR_HOTLIGHT, RGB(0, 102, 204)},
    {COLOR_GRADIENTACTIVECAPTION, RGB(185, 209, 234)}, {COLOR_GRADIENTINACTIVECAPTION, RGB(215, 228, 242)},
    {COLOR_MENUHILIGHT, RGB(0, 120, 215)},         {COLOR_MENUBAR, RGB(240, 240, 240)},
};

// The title's pixels are where the band differs from the band painted without text; the
// text's own colour is the one among them that stands out most from the band (edge pixels
// may be blended). That colour must read on every band pixel the title covers. Each row
// leaves a screenshot of the whole window.
TEST_F(WindowLookTest, TheTitleReadsUnderWinesAndWindows10Colours) {
    const struct {
        const char* name;
        bool windows10;
        const wchar_t* screenshot;
    } cases[] = {
        {"Wine's own colours", false, L"main_window_wine_colours.bmp"},
        {"Windows 10's default colours", true, L"main_window_windows10_colours.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ScopedSystemColours> colours;
        if (c.windows10) colours = std::make_unique<ScopedSystemColours>(kWindows10Colours);
        auto form = OpenWindow();
        ASSERT_EQ(::GetActiveWindow(), form->hwnd());
        const auto captured = CapturedBand(form->hwnd());
        const auto textless = PaintedBand(*captured, SmallIconOf(form->hwnd()), L"");
        EXPECT_EQ(DifferingPixels(*captured, *PaintedBand(*captured, SmallIconOf(form->hwnd()), L"Tolvane")), 0);

        COLORREF text = kSentinel;
        double strongest = 0;
        int textPixels = 0;
        for (int y = 0; y < captured->height(); ++y) {
            for (int x = 0; x < captured->width(); ++x) {
                if (captured->At(x, y) == textless->At(x, y)) continue;
                ++textPixels;
                const double contrast = ContrastRatio(captured->At(x, y), textless->At(x, y));
                if (contrast > strongest) strongest = contrast, text = captured->At(x, y);
            }
        }
        EXPECT_GT(textPixels, 30);
        int faint = 0;
        for (int y = 0; y < captured->height(); ++y)
            for (int x = 0; x < captured->width(); ++x)
                if (captured->At(x, y) != textless->At(x, y))
                    faint += ContrastRatio(text, textless->At(x, y)) < kReadableContrast;
        EXPECT_EQ(faint, 0);

        ::CreateDirectoryW((testing::ProgramDir() + L"\\..\\screenshots").c_str(), nullptr);
        EXPECT_TRUE(
            testing::SaveWindowScreenshot(form->hwnd(), testing::ProgramDir() + L"\\..\\screenshots\\" + c.screenshot));
    }
}

}  // namespace
}  // namespace tolvane
