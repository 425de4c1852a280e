/*
 * Shows the reports that archivers send, one list row each, with the full text in a pane below. A
 * WM_COPYDATA message goes from Procedure through Handle to OnCopyData, which collects the parts,
 * parses a completed report and passes it to AddRow. List item i always stands for rows_[i], and
 * selection, copying and opening folders rely on that. The window runs on one thread, but many
 * calls to the list or to the system send messages back into Handle before they return, so members
 * must be in order before such calls.
 */
#include "archiver/report_window/report_window.h"

#include <commctrl.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "archiver/report_window/channel.h"
#include "archiver/report_window/report_log.h"
#include "archiver/report_window/window_actions.h"
#include "common/com.h"
#include "common/dpi.h"

namespace tolvane::archiver::report_window {
namespace {

// Starts well above 1 and 2, the ids IsDialogMessage sends as commands for Enter and Esc, so those
// keys never press one of these buttons by accident.
enum ControlId : int {
    kListId = 100,
    kDetailsId,
    kCopySelectedId,
    kCopyAllId,
    kClearId,
    kOpenFolderId,
    kOpenLogId,
};

struct ButtonLayout {
    int id;
    const wchar_t* text;
};
// The order here is the order of the buttons from left to right and of the Tab key.
constexpr ButtonLayout kButtons[] = {
    {kCopySelectedId, L"&Copy selected"}, {kCopyAllId, L"Copy &all"},   {kClearId, L"C&lear list"},
    {kOpenFolderId, L"Open target &folder"}, {kOpenLogId, L"Open &log"},
};

struct ColumnLayout {
    const wchar_t* title;
    int width;
};
// AddRow fills the columns by number, 0 for the time to 4 for the problems, so a change of order
// here needs one there. Widths are in pixels at 96 DPI.
constexpr ColumnLayout kColumns[] = {
    {L"Time", 120}, {L"Input", 230}, {L"Message", 200}, {L"Target folder", 170}, {L"What went wrong", 420},
};

// Sizes at 96 DPI, in pixels.
constexpr int kMargin = 8;
constexpr int kButtonHeight = 26;
constexpr int kButtonWidth = 130;
constexpr int kWidth = 900;
constexpr int kHeight = 380;

// One line of the list: the problems joined; the detail pane below has them one a line.
std::wstring ProblemsInOneLine(const InputReport& report) {
    std::wstring line = report.refused ? L"Could not unpack: " : L"";
    // A flag rather than a test for an empty line: for a refused input the line already starts
    // with a prefix, and the first problem must not get a bar before it.
    bool first = true;
    for (const std::wstring& problem : ProblemLines(report)) {
        if (!first) line += L" | ";
        line += problem;
        first = false;
    }
    return line;
}

// The caller owns the font. When it is nullptr, WM_SETFONT makes a control fall back to the system
// font.
HFONT MessageFont(UINT dpi) {
    NONCLIENTMETRICSW metrics;
    if (!NonClientMetricsForDpi(metrics, dpi)) return nullptr;
    return ::CreateFontIndirectW(&metrics.lfMessageFont);
}

// The archiver's icon (resource 1) in the size of the metric at dpi; the caller owns it.
HICON ArchiverIcon(int metric, UINT dpi) {
    const int size = SystemMetricForDpi(metric, dpi);
    return static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
}

void SetItemText(HWND list, int item, int column, const std::wstring& text) {
    LVITEMW cell{};
    cell.iSubItem = column;
    cell.pszText = const_cast<wchar_t*>(text.c_str());
    ::SendMessageW(list, LVM_SETITEMTEXTW, item, reinterpret_cast<LPARAM>(&cell));
}

}  // namespace

// CreateWindowExW below already runs Procedure and OnCreate on this object, so every member they
// use has to be initialised before the body starts. When creation fails, window_ stays null and
// the caller has to check hwnd().
ReportWindow::ReportWindow(bool endLoopOnClose)
    : className_(ThisUsersChannel().windowClass), endLoopOnClose_(endLoopOnClose) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(1));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    // HandOverReport looks for windows by this same name from ThisUsersChannel; a different one
    // here would leave the window unfound.
    windowClass.lpszClassName = className_.c_str();
    ::RegisterClassExW(&windowClass);

    // Low on the screen, at its right: where it covers least of the window the user works in.
    // Sized for the DPI of the monitor there; should the window come out at another DPI, it
    // is sized again for that one.
    RECT work{0, 0, 1024, 768};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Puts the window in the bottom right corner, no larger than the work area. At 96 DPI, a work
    // area of 1920 by 1040 gives 900 by 380 at (1020, 660); one only 800 wide gives a width of
    // 800.
    const auto place = [&work](UINT dpi) {
        const int width = std::min<int>(ScaleToDpi(kWidth, dpi), work.right - work.left);
        const int height = std::min<int>(ScaleToDpi(kHeight, dpi), work.bottom - work.top);
        return RECT{work.right - width, work.bottom - height, work.right, work.bottom};
    };
    const UINT dpi = DpiAt(work);
    const RECT first = place(dpi);
    // Created without WS_VISIBLE, so that it can be moved and titled before the user sees it. The
    // last argument brings this to Procedure in WM_NCCREATE.
    window_ = ::CreateWindowExW(WS_EX_CONTROLPARENT, className_.c_str(), L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                first.left, first.top, first.right - first.left, first.bottom - first.top, nullptr,
                                nullptr, windowClass.hInstance, this);
    if (!window_) return;
    // OnCreate has set dpi_ by now, from the window itself; dpi was the guess made for the work
    // area.
    if (dpi_ != dpi) {
        const RECT own = place(dpi_);
        ::SetWindowPos(window_, nullptr, own.left, own.top, own.right - own.left, own.bottom - own.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    UpdateTitle();
    // Never activated: the user goes on with the window they work in.
    ::ShowWindow(window_, SW_SHOWNOACTIVATE);
}

// The window goes first: its controls still use the font, the window its icons, and a class cannot
// be unregistered while a window of it exists. If the user has closed the window, OnDestroy has
// cleared window_ and only the rest is freed.
ReportWindow::~ReportWindow() {
    if (window_) ::DestroyWindow(window_);
    if (font_) ::DeleteObject(font_);
    if (bigIcon_) ::DestroyIcon(bigIcon_);
    if (smallIcon_) ::DestroyIcon(smallIcon_);
    ::UnregisterClassW(className_.c_str(), ::GetModuleHandleW(nullptr));
}

LRESULT CALLBACK ReportWindow::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The first message that carries the object. window_ is set here because Handle needs it long
    // before CreateWindowExW returns. The message then goes on to DefWindowProcW through Handle;
    // without its TRUE the window would not be created.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<ReportWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        ScaleFrameWithDpi(window);
    }
    auto* self = reinterpret_cast<ReportWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, come before WM_NCCREATE, when there is no object
    // yet.
    return self ? self->Handle(message, wparam, lparam) : ::DefWindowProcW(window, message, wparam, lparam);
}

// A case with ", 0" runs its handler and answers 0, which for WM_CREATE means go on. WM_COPYDATA
// and WM_NOTIFY give their handler's own answer.
LRESULT ReportWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE: return OnCreate(), 0;
    case WM_SIZE: return OnSize(LOWORD(lparam), HIWORD(lparam)), 0;
    case WM_DPICHANGED: return OnDpiChanged(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam)), 0;
    case WM_COPYDATA: return OnCopyData(*reinterpret_cast<const COPYDATASTRUCT*>(lparam));
    case WM_COMMAND: return OnCommand(LOWORD(wparam)), 0;
    case WM_NOTIFY: return OnNotify(*reinterpret_cast<const NMHDR*>(lparam));
    case WM_DESTROY: return OnDestroy(), 0;
    default: return ::DefWindowProcW(window_, message, wparam, lparam);
    }
}

void ReportWindow::OnCreate() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // Has to come first: the icons, column widths and font below are all made for dpi_.
    dpi_ = WindowDpi(window_);
    SetIconsForDpi();
    // The controls are created with no size; OnSize places them when the first WM_SIZE comes.
    list_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS,
                              0, 0, 0, 0, window_, reinterpret_cast<HMENU>(kListId), instance, nullptr);
    ::SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<wchar_t*>(kColumns[i].title);
        column.cx = ScaleToDpi(kColumns[i].width, dpi_);
        ::SendMessageW(list_, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    details_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                                     ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                                 0, 0, 0, 0, window_, reinterpret_cast<HMENU>(kDetailsId), instance, nullptr);
    // A report with thousands of problems is longer than an edit control's default limit.
    ::SendMessageW(details_, EM_SETLIMITTEXT, 0, 0);
    for (const ButtonLayout& button : kButtons)
        buttons_.push_back(::CreateWindowExW(0, L"BUTTON", button.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0,
                                             0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(button.id)), instance,
                                             nullptr));
    // Only now do all the controls exist that the font is sent to.
    SetFontForDpi();
    ShowDetails();
}

// The list gets three fifths of the height above the buttons, the details the rest. At 96 DPI a
// client height of 380 puts the buttons at 346 and leaves 346 - 24 = 322: 193 for the list, and
// 129 for the details from 209 to 338, one margin above the buttons.
void ReportWindow::OnSize(int width, int height) {
    const int margin = ScaleToDpi(kMargin, dpi_);
    const int buttonWidth = ScaleToDpi(kButtonWidth, dpi_);
    const int buttonHeight = ScaleToDpi(kButtonHeight, dpi_);
    const int buttonsTop = height - margin - buttonHeight;
    // Three margins: above the list, between the list and the details, and above the buttons. A
    // minimised window reports a size of 0 by 0, so the sizes are kept from going negative.
    const int listAndDetails = std::max(0, buttonsTop - 3 * margin);
    const int listHeight = listAndDetails * 3 / 5;
    ::MoveWindow(list_, margin, margin, std::max(0, width - 2 * margin), listHeight, TRUE);
    ::MoveWindow(details_, margin, 2 * margin + listHeight, std::max(0, width - 2 * margin),
                 listAndDetails - listHeight, TRUE);
    int left = margin;
    for (HWND button : buttons_) {
        ::MoveWindow(button, left, buttonsTop, buttonWidth, buttonHeight, TRUE);
        left += buttonWidth + margin;
    }
}

// Dragged onto a monitor of another DPI, or its monitor's DPI changed: font, icons, columns
// (as the user left them, in proportion) and places at the new DPI, in the rectangle the
// system suggests.
void ReportWindow::OnDpiChanged(UINT dpi, const RECT& suggested) {
    // dpi_ changes before anything else, since SetWindowPos below can send WM_SIZE and OnSize
    // scales by dpi_. The old value is kept for the columns' ratio.
    const UINT old = std::exchange(dpi_, dpi);
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
        // From 96 to 144 DPI a column of 230 pixels becomes 345.
        const int width = static_cast<int>(::SendMessageW(list_, LVM_GETCOLUMNWIDTH, i, 0));
        ::SendMessageW(list_, LVM_SETCOLUMNWIDTH, i, ::MulDiv(width, static_cast<int>(dpi), static_cast<int>(old)));
    }
    SetFontForDpi();
    SetIconsForDpi();
    ::SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    ::GetClientRect(window_, &client);
    OnSize(client.right, client.bottom);  // the size may be the same, the places at it are not
    ::RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The system's message font at the window's DPI, for the list, the details and the buttons.
void ReportWindow::SetFontForDpi() {
    // The controls use the font without owning it, so the old one is kept until each of them has
    // the new one.
    const HFONT font = MessageFont(dpi_);
    for (HWND control : buttons_) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    for (HWND control : {list_, details_}) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // No control holds the old font any more.
    if (font_) ::DeleteObject(font_);
    font_ = font;
}

// The window's own icons (title bar, taskbar, Alt+Tab) at its DPI.
void ReportWindow::SetIconsForDpi() {
    const HICON big = ArchiverIcon(SM_CXICON, dpi_);
    const HICON small = ArchiverIcon(SM_CXSMICON, dpi_);
    ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    // Only after WM_SETICON has replaced them: until then the window still draws with the old
    // icons. At the first call, from OnCreate, there are none.
    if (bigIcon_) ::DestroyIcon(bigIcon_);
    if (smallIcon_) ::DestroyIcon(smallIcon_);
    bigIcon_ = big;
    smallIcon_ = small;
}

// The answer decides what the sender does: after TRUE it sends the next part, after anything else
// it gives up on this window and sends the whole report to another. The data is valid only during
// this message, and the collector keeps its own copy of the bytes.
LRESULT ReportWindow::OnCopyData(const COPYDATASTRUCT& data) {
    if (data.dwData != kReportPartTag || (data.cbData > 0 && !data.lpData)) return FALSE;
    bool malformed = false;
    std::optional<std::string> whole =
        collector_.Add(std::string_view(static_cast<const char*>(data.lpData), data.cbData), &malformed);
    if (malformed) return FALSE;
    // Empty for most of a long report: only the part that closes the last gap brings the whole.
    if (whole) {
        if (std::optional<InputReport> report = Parse(*whole)) {
            AddRow(std::move(*report));
            Announce();
        }
    }
    return TRUE;
}

// Looks at the id alone. Notices from the details pane arrive here too, with kDetailsId, and fall
// through to default.
void ReportWindow::OnCommand(int id) {
    switch (id) {
    case kCopySelectedId: CopyRows(Selected()); break;
    case kCopyAllId: {
        std::vector<size_t> all(rows_.size());
        for (size_t i = 0; i < all.size(); ++i) all[i] = i;
        CopyRows(all);
        break;
    }
    case kClearId: ClearRows(); break;
    case kOpenFolderId: OpenTargetFolder(); break;
    case kOpenLogId: OpenLog(); break;
    default: break;
    }
}

// The list sends these also while it is being changed by this window's own code, so ShowDetails
// can run in the middle of AddRow or ClearRows.
LRESULT ReportWindow::OnNotify(const NMHDR& header) {
    if (header.hwndFrom != list_) return 0;
    switch (header.code) {
    case LVN_ITEMCHANGED: ShowDetails(); break;
    case NM_DBLCLK: OpenTargetFolder(); break;
    case LVN_KEYDOWN: {
        // The cast holds only under LVN_KEYDOWN, whose NMLVKEYDOWN begins with the NMHDR.
        const WORD key = reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey;
        if (::GetKeyState(VK_CONTROL) < 0 && key == 'C') CopyRows(Selected());
        if (::GetKeyState(VK_CONTROL) < 0 && key == 'A') {
            LVITEMW all{};
            // The item number -1 below applies the state to all rows; the mask limits the change
            // to the selection and leaves the focus where it is.
            all.stateMask = all.state = LVIS_SELECTED;
            ::SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&all));
        }
        break;
    }
    default: break;
    }
    return 0;
}

void ReportWindow::OnDestroy() {
    // Keeps the destructor from destroying the window a second time.
    window_ = nullptr;
    // Ends the message loop of the thread. An owner that passed false keeps its loop running after
    // the window has closed.
    if (endLoopOnClose_) ::PostQuitMessage(0);
}

void ReportWindow::AddRow(InputReport report) {
    // The next free index in both the list and rows_, taken before either grows, so that the new
    // item and the new element get the same number.
    const int item = static_cast<int>(rows_.size());
    LVITEMW row{};
    row.mask = LVIF_TEXT;
    row.iItem = item;
    row.pszText = const_cast<wchar_t*>(report.time.c_str());
    ::SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row));
    // The cells are filled before the report is moved into rows_; after that its strings can no
    // longer be relied on.
    SetItemText(list_, item, 1, InputText(report));
    SetItemText(list_, item, 2, RecognisedBy(report));
    SetItemText(list_, item, 3, report.targetFolder);
    SetItemText(list_, item, 4, ProblemsInOneLine(report));
    rows_.push_back(std::move(report));
    ::SendMessageW(list_, LVM_ENSUREVISIBLE, item, FALSE);
    UpdateTitle();
    // After the report is in rows_: with nothing selected, the pane shows rows_.back().
    ShowDetails();
}

// Rows arrived: seen, not heard. Shown if it was hidden, left as it is if minimised or
// behind, and never brought to the front: the taskbar button flashes until the user
// comes to the window.
void ReportWindow::Announce() {
    if (!::IsWindowVisible(window_)) ::ShowWindow(window_, SW_SHOWNOACTIVATE);
    FLASHWINFO flash{sizeof flash, window_, FLASHW_TRAY | FLASHW_TIMERNOFG, 0, 0};
    ::FlashWindowEx(&flash);
}

// The selected rows in full; with none selected, the latest: what just arrived is what
// the user looks for.
void ReportWindow::ShowDetails() {
    std::wstring text;
    for (size_t row : Selected()) text += ReportText(rows_[row]) + L"\r\n";
    // The text is empty here only when no row is selected, since ReportText always gives at least
    // the time and the folder.
    if (text.empty() && !rows_.empty())
        text = L"The latest report (select rows to see theirs):\r\n" + ReportText(rows_.back());
    if (text.empty()) text = L"No problems reported yet.";
    ::SetWindowTextW(details_, text.c_str());
}

std::vector<size_t> ReportWindow::Selected() const {
    std::vector<size_t> selected;
    // Starts before the first item, so that item 0 is looked at too. Each search goes on after the
    // last hit, which gives the rows from top to bottom.
    int item = -1;
    while ((item = static_cast<int>(::SendMessageW(list_, LVM_GETNEXTITEM, item, LVNI_SELECTED))) >= 0)
        if (static_cast<size_t>(item) < rows_.size()) selected.push_back(static_cast<size_t>(item));
    return selected;
}

void ReportWindow::CopyRows(const std::vector<size_t>& rows) {
    std::wstring text;
    for (size_t row : rows) text += ReportText(rows_[row]) + L"\r\n";
    // With no rows to copy, the clipboard keeps what the user had on it.
    if (!text.empty()) PutOnClipboard(window_, text);
}

// Empties the list and rows_ together, so that the next report is number 0 in both. Only the
// window forgets the reports; the log file is not touched.
void ReportWindow::ClearRows() {
    ::SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
    rows_.clear();
    UpdateTitle();
    ShowDetails();
}

void ReportWindow::OpenTargetFolder() {
    const std::vector<size_t> selected = Selected();
    if (selected.empty()) return;
    // With several rows selected, the topmost one's folder is opened.
    const std::wstring failure = OpenFolder(window_, rows_[selected.front()].targetFolder);
    // The failure is shown in the details pane rather than a message box, and stays until
    // ShowDetails next writes there.
    if (!failure.empty()) ::SetWindowTextW(details_, failure.c_str());
}

void ReportWindow::OpenLog() {
    const std::wstring failure = OpenFile(window_, ReportLogPath());
    if (!failure.empty()) ::SetWindowTextW(details_, failure.c_str());
}

void ReportWindow::UpdateTitle() {
    const std::wstring title = L"Tolvane: problems while unpacking (" + std::to_wstring(rows_.size()) +
                               (rows_.size() == 1 ? L" input)" : L" inputs)");
    ::SetWindowTextW(window_, title.c_str());
}

// Runs until the window is closed, and gives the process's exit code: 1 when the window could not
// be created, 0 otherwise.
int RunReportWindow() {
    // ShellExecute may use COM components for the folder it opens. Declared first, COM
    // ends after the window is gone.
    const ComInit com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // true makes closing the window post WM_QUIT, which is what ends the loop below.
    ReportWindow window(true);
    if (!window.hwnd()) return 1;
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 on an error; both end the loop, where a plain test
    // for non-zero would go on after an error.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Makes Tab and the buttons' underlined letters work as in a dialog. A message it has
        // handled must not be dispatched again.
        if (::IsDialogMessageW(window.hwnd(), &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}

}  // namespace tolvane::archiver::report_window
