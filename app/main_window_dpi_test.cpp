// The main window at the DPI of the Wine prefix it runs in (its LogPixels, which
// tests/dpi/dpi-test.sh sets and names in TOLVANE_TEST_DPI): its designed place, layout,
// minimum size, fonts, pictures and icons, all at that DPI; the settings' pixels per inch;
// and a change of DPI as a move onto another monitor brings it. The figures are worked out
// by hand from the designed ones at 96 DPI (multiplied by the DPI over 96, rounded as MulDiv
// rounds) and from the pictures as their scripts draw them.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/resource.h"
#include "caption/gradient_caption.h"
#include "common/dpi.h"
#include "common/handles.h"
#include "tests/support/canvas.h"
#include "tests/support/gui_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

using testing::Canvas;
using testing::TempDir;

struct Figures {
    UINT dpi;
    RECT window;  // the designed place, outer edges
    SIZE minimum;
    int formFont, labelFont;  // heights
    int smallIcon, bigIcon;
    int indent;  // of the trees
    SIZE arrow;  // the Go picture's arrow: the extent of its green pixels
    // The layout at the designed size; left is the left column's edge and the labels' top
    // (both 8 at 96 DPI).
    int left, treeTop, treeHeight, columnWidth, listTop, listHeight, rightLeft;
    int labelHeight, checkTop, checkHeight, buttonTop, buttonHeight, fullWidth;
};

const Figures kFigures[] = {
    {96, {192, 105, 735, 660}, {543, 445}, -11, -16, 16, 32, 19, {13, 14},
     8, 32, 312, 257, 345, 105, 272, 20, 457, 17, 481, 33, 521},
    {120, {240, 131, 919, 825}, {679, 556}, -14, -20, 20, 40, 24, {16, 18},
     10, 40, 391, 321, 432, 131, 340, 25, 572, 21, 602, 41, 651},
    {144, {288, 158, 1103, 991}, {815, 668}, -17, -24, 24, 48, 29, {20, 22},
     12, 48, 467, 386, 517, 158, 409, 30, 686, 26, 723, 50, 783},
    {192, {384, 210, 1470, 1320}, {1086, 890}, -22, -32, 32, 64, 38, {26, 28},
     16, 64, 624, 515, 690, 210, 545, 40, 914, 34, 962, 66, 1044},
};

// The figures of the prefix's DPI; none when the test runs outside tests/dpi/dpi-test.sh.
const Figures* PrefixFigures() {
    const std::optional<std::wstring> dpi = testing::ScopedEnv::Get(L"TOLVANE_TEST_DPI");
    for (const Figures& f : kFigures)
        if (dpi && *dpi == std::to_wstring(f.dpi)) return &f;
    return nullptr;
}

std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

RECT Rect(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

RECT PlaceInParent(HWND control) {
    RECT r;
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The font as the system draws it on the screen: its character height and its face.
struct DrawnFont {
    int characterHeight = 0;
    std::wstring face;
};
DrawnFont DrawnFontOf(HWND control) {
    DrawnFont drawn;
    const WindowDc screen(nullptr, ::GetDC(nullptr));
    const SelectedObject selected(screen.get(), reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    EXPECT_TRUE(::GetTextMetricsW(screen.get(), &metrics));
    drawn.characterHeight = metrics.tmHeight - metrics.tmInternalLeading;
    wchar_t face[LF_FACESIZE] = {};
    ::GetTextFaceW(screen.get(), LF_FACESIZE, face);
    drawn.face = face;
    return drawn;
}

int ScreenDpi() {
    const WindowDc screen(nullptr, ::GetDC(nullptr));
    return ::GetDeviceCaps(screen.get(), LOGPIXELSY);
}

LOGFONTW FontOf(HWND control) {
    LOGFONTW font{};
    const auto handle = reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0));
    EXPECT_TRUE(handle && ::GetObjectW(handle, sizeof font, &font));
    return font;
}

int IconWidth(HICON icon) {
    ICONINFO info{};
    if (!icon || !::GetIconInfo(icon, &info)) return 0;
    const GdiObject colour(info.hbmColor), mask(info.hbmMask);
    BITMAP bitmap{};
    ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    return bitmap.bmWidth;
}

int ImageListIconWidth(HIMAGELIST images) {
    int width = 0, height = 0;
    return ImageList_GetIconSize(images, &width, &height) ? width : 0;
}

// What the screen shows of the control, in its client coordinates.
std::unique_ptr<Canvas> Captured(HWND control) {
    RECT client;
    ::GetClientRect(control, &client);
    auto canvas = std::make_unique<Canvas>(client.right, client.bottom, RGB(0xFE, 0x01, 0xFD));
    const WindowDc dc(control, ::GetDC(control));
    ::BitBlt(canvas->dc(), 0, 0, client.right, client.bottom, dc.get(), 0, 0, SRCCOPY);
    return canvas;
}

// The extent of the pixels in the Go arrow's two greens (make_go_arrow.py).
SIZE ArrowExtent(const Canvas& button) {
    RECT found{button.width(), button.height(), -1, -1};
    for (int y = 0; y < button.height(); ++y)
        for (int x = 0; x < button.width(); ++x)
            if (const COLORREF c = button.At(x, y); c == RGB(0, 128, 0) || c == RGB(0, 64, 0)) {
                found = {std::min<LONG>(found.left, x), std::min<LONG>(found.top, y), std::max<LONG>(found.right, x),
                         std::max<LONG>(found.bottom, y)};
            }
    return found.right < 0 ? SIZE{0, 0} : SIZE{found.right - found.left + 1, found.bottom - found.top + 1};
}

std::wstring Screenshot(const std::wstring& name) {
    const std::wstring folder = testing::ProgramDir() + L"\\..\\screenshots";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name;
}

class MainWindowDpiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + ApplicationTitle()).c_str());
        prefix_ = PrefixFigures();
        ASSERT_NE(prefix_, nullptr) << "run by tests/dpi/dpi-test.sh, which names the prefix's DPI";
    }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + ApplicationTitle()).c_str()); }

    std::unique_ptr<TForm1> OpenWindow() {
        auto form = std::make_unique<TForm1>();
        form->Create(::GetModuleHandleW(nullptr));
        ::ShowWindow(form->hwnd(), SW_SHOWNORMAL);
        ::SetForegroundWindow(form->hwnd());
        testing::PumpPending();
        return form;
    }

    // Everything the window lays out and draws at the DPI of f, at f's designed place.
    // Wine draws the frame at the prefix's DPI whatever the window was told: the controls
    // are inside the frame when the two agree.
    static void ExpectLaidOutAt(TForm1& form, const Figures& f) {
        const bool frameAtThisDpi = FrameDpi(form.hwnd()) == f.dpi;
        RECT window;
        ::GetWindowRect(form.hwnd(), &window);
        EXPECT_EQ(Text(window), Text(f.window));

        const struct {
            const char* name;
            HWND control;
            RECT place;
            int font;
        } controls[] = {
            {"Label1", form.Label1, Rect(f.left, f.left, f.columnWidth, f.labelHeight), f.labelFont},
            {"Label2", form.Label2, Rect(f.rightLeft, f.left, f.columnWidth, f.labelHeight), f.labelFont},
            {"SystemTreeView1", form.SystemTreeView1.hwnd(), Rect(f.left, f.treeTop, f.columnWidth, f.treeHeight),
             f.formFont},
            {"SystemTreeView2", form.SystemTreeView2.hwnd(), Rect(f.rightLeft, f.treeTop, f.columnWidth, f.treeHeight),
             f.formFont},
            {"SystemListView1", form.SystemListView1.hwnd(), Rect(f.left, f.listTop, f.columnWidth, f.listHeight),
             f.formFont},
            {"SystemListView2", form.SystemListView2.hwnd(), Rect(f.rightLeft, f.listTop, f.columnWidth, f.listHeight),
             f.formFont},
            {"cbTargetsUnique", form.cbTargetsUnique, Rect(f.left, f.checkTop, f.fullWidth, f.checkHeight), f.formFont},
            {"BitBtn1", form.BitBtn1, Rect(f.left, f.buttonTop, f.fullWidth, f.buttonHeight), f.formFont},
        };
        RECT client;
        ::GetClientRect(form.hwnd(), &client);
        for (const auto& c : controls) {
            SCOPED_TRACE(c.name);
            const RECT place = PlaceInParent(c.control);
            EXPECT_EQ(Text(place), Text(c.place));
            if (frameAtThisDpi) {
                EXPECT_LE(place.right, client.right);
                EXPECT_LE(place.bottom, client.bottom);
            }
            const LOGFONTW font = FontOf(c.control);
            EXPECT_EQ(font.lfHeight, c.font);
            EXPECT_EQ(font.lfItalic != 0, c.font == f.labelFont);
            // Drawn at that height: by the bitmap font MS Sans Serif at 96 DPI (where the
            // screen is at 96 too: a prefix of another DPI has the bitmap sizes of that
            // one), else by the face of the system's dialogs, which draws any height.
            const DrawnFont drawn = DrawnFontOf(c.control);
            EXPECT_EQ(drawn.characterHeight, -c.font);
            if (f.dpi != kDesignDpi) {
                EXPECT_EQ(testing::Utf8(drawn.face), "MS Shell Dlg");
            } else if (ScreenDpi() == kDesignDpi) {
                EXPECT_EQ(testing::Utf8(drawn.face), "MS Sans Serif");
            }
        }

        EXPECT_EQ(IconWidth(reinterpret_cast<HICON>(::SendMessageW(form.hwnd(), WM_GETICON, ICON_SMALL, 0))),
                  f.smallIcon);
        EXPECT_EQ(IconWidth(reinterpret_cast<HICON>(::SendMessageW(form.hwnd(), WM_GETICON, ICON_BIG, 0))), f.bigIcon);
        // The shell's icons are no larger than a small icon at this DPI, unless even its
        // smallest, those of the system's DPI, are.
        const int largestIcon = std::max(f.smallIcon, ::GetSystemMetrics(SM_CXSMICON));
        for (HWND tree : {form.SystemTreeView1.hwnd(), form.SystemTreeView2.hwnd()}) {
            EXPECT_EQ(static_cast<int>(TreeView_GetIndent(tree)), f.indent);
            EXPECT_LE(ImageListIconWidth(TreeView_GetImageList(tree, TVSIL_NORMAL)), largestIcon);
        }
        for (HWND list : {form.SystemListView1.hwnd(), form.SystemListView2.hwnd()})
            EXPECT_LE(ImageListIconWidth(ListView_GetImageList(list, LVSIL_SMALL)), largestIcon);

        ::RedrawWindow(form.BitBtn1, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        testing::PumpPending();
        const SIZE arrow = ArrowExtent(*Captured(form.BitBtn1));
        EXPECT_EQ(arrow.cx, f.arrow.cx);
        EXPECT_EQ(arrow.cy, f.arrow.cy);
    }

    const Figures* prefix_ = nullptr;
};

TEST_F(MainWindowDpiTest, OpensAtItsDesignedPlaceAndSizeScaledAndLaysItselfOutAtThem) {
    TempDir dir;
    for (const wchar_t* name : {L"holiday.zip", L"news.nws", L"readme.txt"}) testing::WriteBytes(dir / name, "x");
    auto form = OpenWindow();
    ASSERT_EQ(WindowDpi(form->hwnd()), prefix_->dpi) << "the prefix's LogPixels";
    ExpectLaidOutAt(*form, *prefix_);

    // The trees and lists show their folders with icons of the size of a small icon at
    // this DPI: the system's own at the system's DPI.
    form->SystemTreeView1.SetDirectory(dir.path());
    form->SystemTreeView2.SetDirectory(dir.path());
    EXPECT_TRUE(testing::PumpUntil([&] { return form->SystemListView1.Folder() == dir.path(); }));
    for (HWND tree : {form->SystemTreeView1.hwnd(), form->SystemTreeView2.hwnd()})
        EXPECT_EQ(ImageListIconWidth(TreeView_GetImageList(tree, TVSIL_NORMAL)), prefix_->smallIcon);
    EXPECT_EQ(ImageListIconWidth(ListView_GetImageList(form->SystemListView1.hwnd(), LVSIL_SMALL)),
              prefix_->smallIcon);

    // The title band as its painter paints it at this DPI, with the program's small icon
    // drawn for this size.
    ASSERT_EQ(::GetActiveWindow(), form->hwnd());
    const RECT band = CaptionBandRect(form->hwnd());
    EXPECT_EQ(band.bottom - band.top, SystemMetricForDpi(SM_CYCAPTION, prefix_->dpi) - 1);
    Canvas captured(band.right - band.left, band.bottom - band.top, RGB(0xFE, 0x01, 0xFD));
    {
        const WindowDc dc(form->hwnd(), ::GetWindowDC(form->hwnd()));
        ::BitBlt(captured.dc(), 0, 0, captured.width(), captured.height(), dc.get(), band.left, band.top, SRCCOPY);
    }
    const IconHandle small(static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_TOLVANE),
                                                           IMAGE_ICON, prefix_->smallIcon, prefix_->smallIcon, 0)));
    Canvas painted(captured.width(), captured.height(), RGB(0xFE, 0x01, 0xFD));
    const GdiObject font(CreateCaptionFont(prefix_->dpi));
    PaintCaptionBand(painted.dc(), RECT{0, 0, painted.width(), painted.height()}, true, small.get(), L"Tolvane",
                     static_cast<HFONT>(font.get()), prefix_->dpi);
    EXPECT_EQ(testing::DifferingPixels(captured, painted), 0);

    EXPECT_TRUE(testing::SaveWindowScreenshot(
        form->hwnd(), Screenshot(L"main_window_" + std::to_wstring(prefix_->dpi) + L"dpi.bmp")));

    // The window does not get smaller than its minimum size at this DPI.
    ::SetWindowPos(form->hwnd(), nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
    RECT window;
    ::GetWindowRect(form->hwnd(), &window);
    EXPECT_EQ(window.right - window.left, prefix_->minimum.cx);
    EXPECT_EQ(window.bottom - window.top, prefix_->minimum.cy);
}

// Dragged onto a monitor of another DPI, the window is sent WM_DPICHANGED with the
// rectangle the system suggests there; Wine has one DPI and sends none, so the test sends
// it, from the prefix's DPI to each other one and back, with the designed place at that DPI.
TEST_F(MainWindowDpiTest, ADpiChangeLaysTheWindowOutAgainAtTheNewDpi) {
    auto form = OpenWindow();
    std::vector<const Figures*> steps;
    for (const Figures& f : kFigures)
        if (&f != prefix_) steps.push_back(&f);
    steps.push_back(prefix_);
    for (const Figures* f : steps) {
        SCOPED_TRACE(std::to_string(prefix_->dpi) + " DPI prefix, the window moved to " + std::to_string(f->dpi));
        const RECT suggested = f->window;
        ::SendMessageW(form->hwnd(), WM_DPICHANGED, MAKEWPARAM(f->dpi, f->dpi), reinterpret_cast<LPARAM>(&suggested));
        testing::PumpPending();
        ExpectLaidOutAt(*form, *f);
        ::SetWindowPos(form->hwnd(), nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
        RECT window;
        ::GetWindowRect(form->hwnd(), &window);
        EXPECT_EQ(window.right - window.left, f->minimum.cx);
        EXPECT_EQ(window.bottom - window.top, f->minimum.cy);
        ::SetWindowPos(form->hwnd(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                       suggested.bottom - suggested.top, SWP_NOZORDER);
    }
}

std::wstring ReadSetting(const wchar_t* name) {
    wchar_t value[256] = {};
    DWORD size = sizeof value;
    const std::wstring key = L"Software\\" + ApplicationTitle() + L"\\TForm1";
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"<missing>";
    return value;
}

void WriteSetting(const std::wstring& name, const std::wstring& text) {
    const std::wstring key = L"Software\\" + ApplicationTitle() + L"\\TForm1";
    ::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), REG_SZ, text.c_str(),
                      static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The normal rectangle under both its names, the plain one and the one for this screen.
void WriteNormalPlace(const std::wstring& text) {
    WriteSetting(L"NormPos", text);
    WriteSetting(L"NormPos(" + std::to_wstring(::GetSystemMetrics(SM_CXSCREEN)) + L"x" +
                     std::to_wstring(::GetSystemMetrics(SM_CYSCREEN)) + L")",
                 text);
}

// The stored place is in pixels of the DPI the window had; at another DPI the window opens
// at its designed place for the DPI it opens at.
TEST_F(MainWindowDpiTest, TheStoredPlaceIsKeptWithTheWindowsDpiAndTakenOnlyAtIt) {
    const RECT moved = Rect(50, 60, prefix_->minimum.cx + 40, prefix_->minimum.cy + 30);
    {
        auto form = OpenWindow();
        ::SetWindowPos(form->hwnd(), nullptr, moved.left, moved.top, moved.right - moved.left,
                       moved.bottom - moved.top, SWP_NOZORDER);
        ::SendMessageW(form->hwnd(), WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(ReadSetting(L"PixelsPerInch"), std::to_wstring(prefix_->dpi));
    const std::wstring storedPlace = ReadSetting(L"NormPos");
    {
        auto form = OpenWindow();
        RECT window;
        ::GetWindowRect(form->hwnd(), &window);
        EXPECT_EQ(window.right - window.left, moved.right - moved.left);
        EXPECT_EQ(window.bottom - window.top, moved.bottom - moved.top);
        ::SendMessageW(form->hwnd(), WM_CLOSE, 0, 0);
    }
    for (const Figures& other : kFigures) {
        if (&other == prefix_) continue;
        SCOPED_TRACE("stored at " + std::to_string(other.dpi));
        WriteSetting(L"PixelsPerInch", std::to_wstring(other.dpi));
        WriteNormalPlace(storedPlace);
        auto form = OpenWindow();
        RECT window;
        ::GetWindowRect(form->hwnd(), &window);
        EXPECT_EQ(Text(window), Text(prefix_->window));
    }
}

}  // namespace
}  // namespace tolvane
