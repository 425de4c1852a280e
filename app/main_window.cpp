#include "app/main_window.h"

#include <commctrl.h>

#include <initializer_list>
#include <utility>

#include "app/archiver_path.h"
#include "app/form_font.h"
#include "app/layout.h"
#include "app/message_loop.h"
#include "app/picture_button.h"
#include "app/resource.h"
#include "common/dpi.h"
#include "common/messages.h"

namespace tolvane {
namespace {

constexpr wchar_t kClassName[] = L"TForm1";
// Font heights at 96 DPI (form_font.h): the window's 8 points, the labels' 12.
constexpr int kFormFontHeight = -11;
constexpr int kLabelFontHeight = -16;
constexpr int kGlyphSize = 16;  // the Go button's picture at 96 DPI

// The Go button's glyph strips, by the side of one picture (resource.h).
struct GlyphStrip {
    int size;
    int id;
};
constexpr GlyphStrip kGoGlyphs[] = {
    {16, IDB_GO_ARROW},    {20, IDB_GO_ARROW_20}, {24, IDB_GO_ARROW_24}, {28, IDB_GO_ARROW_28},
    {32, IDB_GO_ARROW_32}, {36, IDB_GO_ARROW_36}, {40, IDB_GO_ARROW_40}, {48, IDB_GO_ARROW_48},
};

enum ControlId : int {
    kLabel1 = 1,
    kLabel2,
    kTree1,
    kTree2,
    kList1,
    kList2,
    kTargetsUnique,
    kGoButton,
};

void Place(HWND control, const RECT& r) { ::MoveWindow(control, r.left, r.top, Width(r), Height(r), TRUE); }

// The control keeps using the handle without owning it, so the font must live at least as long as
// the control.
void SetFont(HWND control, const GdiObject& font) {
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
}

// The program's icon in the size the system uses for the given metrics; shared, so the
// system keeps it.
HICON ProgramIcon(HINSTANCE instance, int widthMetric, int heightMetric) {
    return static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_TOLVANE), IMAGE_ICON,
                                           ::GetSystemMetrics(widthMetric), ::GetSystemMetrics(heightMetric),
                                           LR_SHARED));
}

// The program's icon in the size of the metric at dpi, drawn for that size (tolvane.ico
// holds those of 100 to 200 %); the caller owns it.
HICON ProgramIconForDpi(HINSTANCE instance, int metric, UINT dpi) {
    const int size = SystemMetricForDpi(metric, dpi);
    return static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_TOLVANE), IMAGE_ICON, size, size, 0));
}

// The largest of the drawn pictures that is not larger than the designed one at dpi: it
// always fits the button, and is shown as drawn, never stretched.
HBITMAP LoadGoGlyphs(HINSTANCE instance, UINT dpi) {
    const int wanted = ScaleToDpi(kGlyphSize, dpi);
    int id = kGoGlyphs[0].id;
    for (const GlyphStrip& strip : kGoGlyphs)
        if (strip.size <= wanted) id = strip.id;
    return static_cast<HBITMAP>(::LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

}  // namespace

TForm1::TForm1() : TForm1(SystemTaskbarList) {}

TForm1::TForm1(TaskbarProgress::ListFactory taskbarList)
    : FormStorage1(ApplicationTitle(), kClassName), taskbarProgress_(std::move(taskbarList)) {
    // The store gets a getter and a setter for each property. They reach the controls through this
    // form, so they are of use only once the window exists; the captured pointer stays right
    // because the form can be neither copied nor moved.
    FormStorage1.AddProperty(
        L"SystemTreeView1", L"Directory", [this] { return SystemTreeView1.Directory(); },
        [this](const std::wstring& value) { SystemTreeView1.SetDirectory(value); });
    FormStorage1.AddProperty(
        L"SystemTreeView2", L"Directory", [this] { return SystemTreeView2.Directory(); },
        [this](const std::wstring& value) { SystemTreeView2.SetDirectory(value); });
    FormStorage1.AddProperty(
        L"cbTargetsUnique", L"Checked", [this] { return std::wstring(TargetsUnique() ? L"True" : L"False"); },
        [this](const std::wstring& value) {
            // Takes just the two texts the getter can produce. Other text leaves the box as it is.
            if (value == L"True" || value == L"False")
                ::SendMessageW(cbTargetsUnique, BM_SETCHECK, value == L"True" ? BST_CHECKED : BST_UNCHECKED, 0);
        });
}

// The window is destroyed in the destructor body, while the members its last messages use, and the
// fonts its controls hold, are still alive.
TForm1::~TForm1() {
    if (hwnd_) ::DestroyWindow(hwnd_);
}

HWND TForm1::Create(HINSTANCE instance) {
    instance_ = instance;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (!::GetClassInfoExW(instance, kClassName, &windowClass)) {
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hIcon = ProgramIcon(instance, SM_CXICON, SM_CYICON);
        windowClass.hIconSm = ProgramIcon(instance, SM_CXSMICON, SM_CYSMICON);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kClassName;
        ::RegisterClassExW(&windowClass);
    }
    // At its designed place, for the DPI of the monitor that place lies on; should the
    // window come out at another DPI, it takes its place for that one.
    const RECT designed = DesignedWindowRect(kDesignDpi);
    const UINT dpi = DpiAt(POINT{designed.left, designed.top});
    const RECT place = DesignedWindowRect(dpi);
    ::CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, L"Tolvane", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, place.left,
                      place.top, Width(place), Height(place), nullptr, nullptr, instance, this);
    if (hwnd_ && dpi_ != dpi) {
        const RECT own = DesignedWindowRect(dpi_);
        ::SetWindowPos(hwnd_, nullptr, own.left, own.top, Width(own), Height(own), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return hwnd_;
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->hwnd_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
        ScaleFrameWithDpi(window);
    }
    auto* form = reinterpret_cast<TForm1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form) return ::DefWindowProcW(window, message, wParam, lParam);
    const LRESULT result = form->HandleMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        form->hwnd_ = nullptr;
    }
    return result;
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // A registered message has no fixed number, so it cannot be a case of the switch.
    if (message == TaskbarProgress::ButtonCreatedMessage()) {
        TaskbarButtonCreated();
        return 0;
    }
    switch (message) {
    case WM_CREATE:
        FormCreate();
        return 0;
    case WM_SIZE:
        FormResize();
        return 0;
    case WM_SHOWWINDOW:
        if (wParam) FormShow();
        break;
    case WM_GETMINMAXINFO: {
        const SIZE minimum = MinimumWindowSize(dpi_);
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {minimum.cx, minimum.cy};
        return 0;
    }
    case WM_DPICHANGED:
        FormDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == kGoButton && HIWORD(wParam) == BN_CLICKED) BitBtn1Click();
        return 0;
    case WM_NOTIFY:
        return ForwardNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_DRAWITEM:
        if (wParam == kGoButton) {
            DrawPictureButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), static_cast<HBITMAP>(goGlyphs_.get()),
                              dpi_);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        FormClose();
        return 0;
    case WM_DESTROY:
        FormStorage1.SaveOnDestroy(hwnd_);
        FormDestroy();
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

void TForm1::FormCreate() {
    tempCopies_ = std::make_unique<TempCopies>();
    dpi_ = WindowDpi(hwnd_);
    SetFontsForDpi();
    LoadPicturesForDpi();
    CreateControls();
    RxGradientCaption1.Attach(hwnd_, L"Tolvane");
    TaskbarProgress::AcceptButtonCreated(hwnd_);
}

// Controls are made in tab order (Go, check box, the trees, the lists); the labels take
// no focus, so their place in that order does not matter.
void TForm1::CreateControls() {
    const MainLayout designed = DesignedLayout(dpi_);
    auto child = [this](const wchar_t* className, const wchar_t* text, DWORD style, int id, const RECT& r) {
        HWND control = ::CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, Width(r),
                                         Height(r), hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                         instance_, nullptr);
        SetFont(control, formFont_);
        return control;
    };
    BitBtn1 = child(L"BUTTON", L"&Go", WS_TABSTOP | BS_OWNERDRAW, kGoButton, designed.goButton);
    cbTargetsUnique =
        child(L"BUTTON", L"Create targets in unique subdir", WS_TABSTOP | BS_AUTOCHECKBOX, kTargetsUnique,
              designed.targetsUnique);

    SystemTreeView1.Create(hwnd_, kTree1, designed.tree1);
    SystemTreeView2.Create(hwnd_, kTree2, designed.tree2);
    SystemListView1.Create(hwnd_, kList1, designed.list1);
    SystemListView2.Create(hwnd_, kList2, designed.list2);
    SystemTreeView1.LinkList(&SystemListView1);
    SystemTreeView2.LinkList(&SystemListView2);
    SystemTreeView1.SetDpi(dpi_);
    SystemTreeView2.SetDpi(dpi_);
    SystemListView1.SetDpi(dpi_);
    SystemListView2.SetDpi(dpi_);
    for (HWND view : {SystemTreeView1.hwnd(), SystemTreeView2.hwnd(), SystemListView1.hwnd(), SystemListView2.hwnd()}) {
        ::SetWindowLongPtrW(view, GWL_STYLE, ::GetWindowLongPtrW(view, GWL_STYLE) | WS_TABSTOP);
        ::SetWindowPos(view, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SetFont(view, formFont_);
    }
    SystemTreeView1.onKeyDown = [this](WORD key) { SystemTreeView1KeyDown(key); };
    SystemTreeView2.onKeyDown = [this](WORD key) { SystemTreeView2KeyDown(key); };
    SystemListView1.onKeyDown = [this](WORD key) { SystemListView1KeyDown(key); };
    SystemListView2.onKeyDown = [this](WORD key) { SystemListView2KeyDown(key); };

    Label1 = child(L"STATIC", L"Source dir (*.zip,*.nws)", SS_CENTER, kLabel1, designed.label1);
    Label2 = child(L"STATIC", L"Target dir (extracted files)", SS_CENTER, kLabel2, designed.label2);
    SetFont(Label1, labelFont_);
    SetFont(Label2, labelFont_);
}

// F5 resets the view it was pressed in, whatever modifiers are held; the key goes on to
// the view's own handling either way.
void TForm1::SystemTreeView1KeyDown(WORD key) {
    if (key == VK_F5) SystemTreeView1.Reset();
}
void TForm1::SystemTreeView2KeyDown(WORD key) {
    if (key == VK_F5) SystemTreeView2.Reset();
}
void TForm1::SystemListView1KeyDown(WORD key) {
    if (key == VK_F5) SystemListView1.Reset();
}
void TForm1::SystemListView2KeyDown(WORD key) {
    if (key == VK_F5) SystemListView2.Reset();
}

// The result goes back to the control, and for some notifications a nonzero one stops its default
// action. Senders other than the four views get 0.
LRESULT TForm1::ForwardNotify(const NMHDR& header) {
    if (header.hwndFrom == SystemTreeView1.hwnd()) return SystemTreeView1.OnNotify(header);
    if (header.hwndFrom == SystemTreeView2.hwnd()) return SystemTreeView2.OnNotify(header);
    if (header.hwndFrom == SystemListView1.hwnd()) return SystemListView1.OnNotify(header);
    if (header.hwndFrom == SystemListView2.hwnd()) return SystemListView2.OnNotify(header);
    return 0;
}

// Sent when the window's taskbar button has been made, again when Explorer restarts.
// Wine (8.0): not sent, so no taskbar list is taken and nothing is shown.
void TForm1::TaskbarButtonCreated() { taskbarProgress_.ButtonCreated(hwnd_); }

void TForm1::FormResize() {
    if (!BitBtn1) return;  // WM_SIZE during creation, before the controls exist
    RECT window;
    ::GetWindowRect(hwnd_, &window);
    const MainLayout l = ComputeLayout(Width(window), Height(window), dpi_);
    Place(SystemTreeView1.hwnd(), l.tree1);
    Place(SystemListView1.hwnd(), l.list1);
    Place(Label1, l.label1);
    Place(SystemTreeView2.hwnd(), l.tree2);
    Place(SystemListView2.hwnd(), l.list2);
    Place(Label2, l.label2);
    Place(cbTargetsUnique, l.targetsUnique);
    Place(BitBtn1, l.goButton);
}

// Dragged onto a monitor of another DPI, or its monitor's DPI changed: fonts, pictures and
// places as they are at the new DPI, in the rectangle the system suggests for it.
void TForm1::FormDpiChanged(UINT dpi, const RECT& suggested) {
    dpi_ = dpi;
    SetFontsForDpi();
    LoadPicturesForDpi();
    SystemTreeView1.SetDpi(dpi_);
    SystemTreeView2.SetDpi(dpi_);
    SystemListView1.SetDpi(dpi_);
    SystemListView2.SetDpi(dpi_);
    ::SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, Width(suggested), Height(suggested),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    FormResize();  // the size may be the same, the places at it are not
    ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The fonts at the window's DPI, given to the window and to the controls it has so far.
void TForm1::SetFontsForDpi() {
    GdiObject formFont(CreateFormFont(kFormFontHeight, false, dpi_));
    GdiObject labelFont(CreateFormFont(kLabelFontHeight, true, dpi_));
    for (HWND control : {hwnd_, BitBtn1, cbTargetsUnique, SystemTreeView1.hwnd(), SystemTreeView2.hwnd(),
                         SystemListView1.hwnd(), SystemListView2.hwnd()})
        if (control) SetFont(control, formFont);
    for (HWND label : {Label1, Label2})
        if (label) SetFont(label, labelFont);
    // No control holds the old fonts any more.
    formFont_ = std::move(formFont);
    labelFont_ = std::move(labelFont);
}

// The Go button's picture and the window's own icons (title bar, taskbar, Alt+Tab) at the
// window's DPI; the class's icons are those of the system's DPI.
void TForm1::LoadPicturesForDpi() {
    goGlyphs_.reset(LoadGoGlyphs(instance_, dpi_));
    IconHandle big(ProgramIconForDpi(instance_, SM_CXICON, dpi_));
    IconHandle small(ProgramIconForDpi(instance_, SM_CXSMICON, dpi_));
    ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
    ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
    bigIcon_ = std::move(big);
    smallIcon_ = std::move(small);
}

// Applying a stored placement shows the window again; the store ignores that nested show.
void TForm1::FormShow() { FormStorage1.RestoreOnShow(hwnd_); }

// Saving comes first: DestroyWindow runs WM_DESTROY and WM_NCDESTROY before it returns, and by
// then hwnd_ is null.
void TForm1::FormClose() {
    FormStorage1.SaveOnCloseGranted(hwnd_);
    ::DestroyWindow(hwnd_);
}

// Temporary copies last as long as the window, not just one run, so an archiver started by Go can
// still read its copy after the run has returned.
void TForm1::FormDestroy() {
    if (tempCopies_) tempCopies_->DeleteAll();
    tempCopies_.reset();
}

// The form itself is the run's host, and ArchiverPath is read afresh at each click.
void TForm1::BitBtn1Click() {
    RunReportingErrors([this] { ExtractionRun(*this, *tempCopies_, ArchiverPath); });
}

FolderSelection TForm1::SourceSelection() {
    return {SystemTreeView1.Directory(), SystemTreeView1.SelectedCaption()};
}

FolderSelection TForm1::TargetSelection() {
    return {SystemTreeView2.Directory(), SystemTreeView2.SelectedCaption()};
}

bool TForm1::TargetsUnique() {
    return ::SendMessageW(cbTargetsUnique, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TForm1::SetCaption(const std::wstring& text) { ::SetWindowTextW(hwnd_, text.c_str()); }

// Passing the window along lets dialog keys such as Alt+G work in this loop too.
void TForm1::ProcessPendingMessages() { PumpPendingMessages(hwnd_); }

RunProgress& TForm1::Progress() { return taskbarProgress_; }

}  // namespace tolvane
