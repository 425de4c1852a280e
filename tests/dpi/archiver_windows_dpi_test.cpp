// The archiver's two windows at the DPI of the Wine prefix they run in (its LogPixels, which
// tests/dpi/dpi-test.sh sets and names in TOLVANE_TEST_DPI): the report window's size,
// margins, buttons, columns, font and icons, also after a change of DPI; the password
// prompt's font and its dialog units. The program's resources (icon, prompt, manifest) are
// the archiver's own (archiver.rc). The figures are the designed ones at 96 DPI multiplied
// by the DPI over 96, rounded as MulDiv rounds, worked out by hand.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archiver/password/password_dialog_ids.h"
#include "archiver/password/password_prompt.h"
#include "archiver/report_window/input_report.h"
#include "archiver/report_window/report_parts.h"
#include "archiver/report_window/report_window.h"
#include "common/dpi.h"
#include "common/handles.h"
#include "tests/support/box_watcher.h"
#include "tests/support/gui_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace tolvane::archiver {
namespace {

using password::MakeDialogPrompt;
using password::PromptAnswer;
using password::PromptRequest;
using report_window::InputReport;
using report_window::kReportPartTag;
using report_window::ReportWindow;
using report_window::Serialize;
using report_window::SplitReport;

struct Figures {
    UINT dpi;
    SIZE window;  // when the work area holds it
    int margin;
    SIZE button;
    int columns[5];
    int smallIcon, bigIcon;
    int promptFont;  // "MS Shell Dlg" at 8 points
};

const Figures kFigures[] = {
    {96, {900, 380}, 8, {130, 26}, {120, 230, 200, 170, 420}, 16, 32, -11},
    {120, {1125, 475}, 10, {163, 33}, {150, 288, 250, 213, 525}, 20, 40, -13},
    {144, {1350, 570}, 12, {195, 39}, {180, 345, 300, 255, 630}, 24, 48, -16},
    {192, {1800, 760}, 16, {260, 52}, {240, 460, 400, 340, 840}, 32, 64, -21},
};

const Figures* PrefixFigures() {
    const std::optional<std::wstring> dpi = tolvane::testing::ScopedEnv::Get(L"TOLVANE_TEST_DPI");
    for (const Figures& f : kFigures)
        if (dpi && *dpi == std::to_wstring(f.dpi)) return &f;
    return nullptr;
}

std::wstring Screenshot(const std::wstring& name) {
    const std::wstring folder = tolvane::testing::ProgramDir() + L"\\..\\screenshots";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name;
}

RECT PlaceInParent(HWND control) {
    RECT r;
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

int FontHeight(HWND control) {
    LOGFONTW font{};
    const auto handle = reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0));
    return handle && ::GetObjectW(handle, sizeof font, &font) ? font.lfHeight : 0;
}

int IconWidth(HICON icon) {
    ICONINFO info{};
    if (!icon || !::GetIconInfo(icon, &info)) return 0;
    const GdiObject colour(info.hbmColor), mask(info.hbmMask);
    BITMAP bitmap{};
    ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    return bitmap.bmWidth;
}

// The system's message font at its own DPI, the prefix's: what the report window shows at it.
int SystemMessageFontHeight() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    EXPECT_TRUE(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0));
    return metrics.lfMessageFont.lfHeight;
}

std::vector<HWND> Children(HWND window, const wchar_t* className) {
    std::vector<HWND> found;
    for (HWND child = nullptr; (child = ::FindWindowExW(window, child, className, nullptr)) != nullptr;)
        found.push_back(child);
    return found;
}

void SendReport(HWND window, const InputReport& report, uint64_t id) {
    for (const std::string& part : SplitReport(Serialize(report), id)) {
        COPYDATASTRUCT data{kReportPartTag, static_cast<DWORD>(part.size()), const_cast<char*>(part.data())};
        EXPECT_TRUE(::SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
    }
}

// Margins, buttons, columns, font and icons at the DPI of f; fontHeight is the list's and
// the buttons'. The list and details fill the width between the margins.
void ExpectReportWindowAt(HWND window, const Figures& f, int fontHeight) {
    RECT client;
    ::GetClientRect(window, &client);
    const std::vector<HWND> buttons = Children(window, L"Button");
    ASSERT_EQ(buttons.size(), 5u);
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE("button " + std::to_string(i));
        const RECT place = PlaceInParent(buttons[i]);
        EXPECT_EQ(place.left, f.margin + static_cast<int>(i) * (f.button.cx + f.margin));
        EXPECT_EQ(place.right - place.left, f.button.cx);
        EXPECT_EQ(place.bottom - place.top, f.button.cy);
        EXPECT_EQ(place.bottom, client.bottom - f.margin);
        EXPECT_EQ(FontHeight(buttons[i]), fontHeight);
    }
    for (const wchar_t* className : {L"SysListView32", L"Edit"}) {
        SCOPED_TRACE(tolvane::testing::Utf8(className));
        const std::vector<HWND> found = Children(window, className);
        ASSERT_EQ(found.size(), 1u);
        const RECT place = PlaceInParent(found[0]);
        EXPECT_EQ(place.left, f.margin);
        EXPECT_EQ(place.right, client.right - f.margin);
        EXPECT_EQ(FontHeight(found[0]), fontHeight);
    }
    const HWND list = Children(window, L"SysListView32").front();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("column " + std::to_string(i));
        const int width = static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0));
        // After a change of DPI, the width at the old DPI scaled: a pixel from rounding twice.
        EXPECT_LE(std::abs(width - f.columns[i]), 1) << width;
    }
    EXPECT_EQ(IconWidth(reinterpret_cast<HICON>(::SendMessageW(window, WM_GETICON, ICON_SMALL, 0))), f.smallIcon);
    EXPECT_EQ(IconWidth(reinterpret_cast<HICON>(::SendMessageW(window, WM_GETICON, ICON_BIG, 0))), f.bigIcon);
}

class ArchiverWindowsDpiTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefix_ = PrefixFigures();
        ASSERT_NE(prefix_, nullptr) << "run by tests/dpi/dpi-test.sh, which names the prefix's DPI";
    }
    const Figures* prefix_ = nullptr;
    // A channel of the test's own: its windows are apart from any other report window.
    tolvane::testing::ScopedEnv channel_{L"TOLVANE_REPORT_CHANNEL", L"dpi" + std::to_wstring(::GetCurrentProcessId())};
};

TEST_F(ArchiverWindowsDpiTest, TheReportWindowOpensAtItsSizeAndLaysItselfOutAtTheDpi) {
    ReportWindow window;
    ASSERT_TRUE(window.hwnd());
    ASSERT_EQ(WindowDpi(window.hwnd()), prefix_->dpi) << "the prefix's LogPixels";
    const InputReport reports[] = {
        {L"2026-12-15 20:01:12", L"C:\\news\\holiday.zip", L"C:\\unpacked", {}, {}, true,
         {{ProblemKind::InputRefused, {}, L"not a zip archive and no uuencoded message"}}},
        {L"2026-12-15 20:01:14", L"C:\\news\\photos.nws", L"C:\\unpacked", L"Re: the photos", {L"beach.jpg"}, false,
         {{ProblemKind::EntryFailed, L"beach.jpg", L"the data ends before the end line"}},
         L"C:\\temp\\EXT1A2B.uue"},
    };
    uint64_t id = 700;
    for (const InputReport& report : reports) SendReport(window.hwnd(), report, id++);
    tolvane::testing::PumpPending();
    ASSERT_EQ(window.rows().size(), 2u);

    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT placed;
    ::GetWindowRect(window.hwnd(), &placed);
    EXPECT_EQ(placed.right - placed.left, std::min<LONG>(prefix_->window.cx, work.right - work.left));
    EXPECT_EQ(placed.bottom - placed.top, std::min<LONG>(prefix_->window.cy, work.bottom - work.top));
    EXPECT_EQ(placed.right, work.right);
    EXPECT_EQ(placed.bottom, work.bottom);
    ExpectReportWindowAt(window.hwnd(), *prefix_, SystemMessageFontHeight());
    ::RedrawWindow(window.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    tolvane::testing::PumpPending();
    EXPECT_TRUE(tolvane::testing::SaveWindowScreenshot(
        window.hwnd(), Screenshot(L"report_window_" + std::to_wstring(prefix_->dpi) + L"dpi.bmp")));

    // Moved onto a monitor of each other DPI and back (Wine sends no WM_DPICHANGED: the test
    // does, with a rectangle the system could suggest).
    std::vector<const Figures*> steps;
    for (const Figures& f : kFigures)
        if (&f != prefix_) steps.push_back(&f);
    steps.push_back(prefix_);
    for (const Figures* f : steps) {
        SCOPED_TRACE("moved to " + std::to_string(f->dpi));
        const RECT suggested{0, 0, f->window.cx, f->window.cy};
        ::SendMessageW(window.hwnd(), WM_DPICHANGED, MAKEWPARAM(f->dpi, f->dpi), reinterpret_cast<LPARAM>(&suggested));
        RECT moved;
        ::GetWindowRect(window.hwnd(), &moved);
        EXPECT_EQ(moved.right - moved.left, f->window.cx);
        EXPECT_EQ(moved.bottom - moved.top, f->window.cy);
        const int fontHeight = FontHeight(Children(window.hwnd(), L"Edit").front());
        EXPECT_LE(std::abs(fontHeight - ::MulDiv(SystemMessageFontHeight(), f->dpi, prefix_->dpi)), 1) << fontHeight;
        ExpectReportWindowAt(window.hwnd(), *f, fontHeight);
    }
}

using Act = std::function<void(HWND)>;
Act* currentAct = nullptr;  // hook and timer procedures take no context of ours

void CALLBACK OnTimer(HWND dialog, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(dialog, id);
    (*currentAct)(dialog);
}

// The dialog is up once WM_INITDIALOG has returned; a timer set then comes after its first
// painting.
LRESULT CALLBACK AfterMessage(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_INITDIALOG) ::SetTimer(message->hwnd, 1, 0, OnTimer);
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(ArchiverWindowsDpiTest, ThePasswordPromptsFontAndDialogUnitsScaleWithTheDpi) {
    const tolvane::testing::ExpectedDialog ours(L"Password needed");
    bool shown = false;
    Act act = [&](HWND dialog) {
        shown = true;
        EXPECT_EQ(WindowDpi(dialog), prefix_->dpi);
        EXPECT_EQ(FontHeight(dialog), prefix_->promptFont);
        // The template's 268 x 124 dialog units, in the units of the font at this DPI.
        RECT units{0, 0, 268, 124};
        ::MapDialogRect(dialog, &units);
        RECT client;
        ::GetClientRect(dialog, &client);
        EXPECT_EQ(client.right, units.right);
        EXPECT_EQ(client.bottom, units.bottom);
        for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            SCOPED_TRACE(::GetDlgCtrlID(child));
            const RECT place = PlaceInParent(child);
            EXPECT_LE(place.right, client.right);
            EXPECT_LE(place.bottom, client.bottom);
            EXPECT_EQ(FontHeight(child), prefix_->promptFont);
        }
        ::SetDlgItemTextW(dialog, IDC_PASSWORD_EDIT, L"typed");
        ::RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        tolvane::testing::PumpPending();
        EXPECT_TRUE(tolvane::testing::SaveWindowScreenshot(
            dialog, Screenshot(L"password_prompt_" + std::to_wstring(prefix_->dpi) + L"dpi.bmp")));
        ::SendDlgItemMessageW(dialog, IDCANCEL, BM_CLICK, 0, 0);
    };
    currentAct = &act;
    const HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROCRET, AfterMessage, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    const PromptRequest request{L"C:\\news\\holiday.zip", L"photos/beach.jpg", true, [] {}};
    const PromptAnswer answer = MakeDialogPrompt()->Ask(request);
    ::UnhookWindowsHookEx(hook);
    currentAct = nullptr;
    EXPECT_TRUE(shown);
    EXPECT_EQ(answer.action, PromptAnswer::Cancel);
}

}  // namespace
}  // namespace tolvane::archiver
