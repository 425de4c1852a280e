/*
 * Builds the main window, keeps its controls fitted to its size and turns window messages into
 * calls on the form. WindowProc ties the window to its TForm1 at WM_NCCREATE and passes later
 * messages to HandleMessage, which picks the handler. Creation makes the fonts and controls,
 * showing the window restores stored settings, and closing saves them before the window is
 * destroyed. Go starts an extraction run with the form as its host: the run reads the folders and
 * the check box through the RunHost methods and reports back through the caption and the taskbar
 * button.
 */
#include "app/main_window.h"

#include <commctrl.h>

#include <utility>

#include "app/archiver_path.h"
#include "app/layout.h"
#include "app/message_loop.h"
#include "app/picture_button.h"
#include "app/resource.h"
#include "common/messages.h"

namespace tolvane {
namespace {

// Serves both as the window class and as the form's name in the settings store, so a change here
// also loses touch with settings already stored.
constexpr wchar_t kClassName[] = L"TForm1";
// Outer sizes. At 445 high ComputeLayout still leaves the trees 202 pixels, and at 543 wide the
// columns keep their designed 257.
constexpr int kMinWidth = 543;
constexpr int kMinHeight = 445;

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

// A negative height asks for that character height in pixels rather than a cell height, so -11
// gives 11-pixel characters.
HFONT MakeFont(int height, bool italic) {
    return ::CreateFontW(height, 0, 0, 0, FW_NORMAL, italic, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
}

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
    // The class is registered once per process; a second form finds it and reuses it.
    if (!::GetClassInfoExW(instance, kClassName, &windowClass)) {
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hIcon = ProgramIcon(instance, SM_CXICON, SM_CYICON);
        windowClass.hIconSm = ProgramIcon(instance, SM_CXSMICON, SM_CYSMICON);
        // A system colour passed as a class brush needs 1 added, which keeps colour 0 apart from a
        // null brush.
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kClassName;
        ::RegisterClassExW(&windowClass);
    }
    ::CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, L"Tolvane", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 192, 105, 543,
                      555, nullptr, nullptr, instance, this);
    // Set by WindowProc while CreateWindowExW was running, and null if creation failed.
    return hwnd_;
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // Set before the first message reaches HandleMessage, because FormCreate already needs
        // hwnd_ while CreateWindowExW has yet to return.
        form->hwnd_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, arrive before WM_NCCREATE, when no form is
    // attached.
    if (!form) return ::DefWindowProcW(window, message, wParam, lParam);
    const LRESULT result = form->HandleMessage(message, wParam, lParam);
    // WM_NCDESTROY is the window's last message. The form handles it first, then the link is cut
    // in both directions; the null hwnd_ keeps the destructor from destroying the window again.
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
        // wParam is zero when the window is being hidden, which must not restore anything.
        if (wParam) FormShow();
        break;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = {kMinWidth, kMinHeight};
        return 0;
    }
    case WM_COMMAND:
        // An owner-drawn button also sends codes such as BN_DOUBLECLICKED, so the id alone would
        // not be enough.
        if (LOWORD(wParam) == kGoButton && HIWORD(wParam) == BN_CLICKED) BitBtn1Click();
        return 0;
    case WM_NOTIFY:
        return ForwardNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_DRAWITEM:
        if (wParam == kGoButton) {
            DrawPictureButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam),
                              static_cast<HBITMAP>(goGlyphs_.get()));
            return TRUE;
        }
        break;
    case WM_CLOSE:
        // FormClose destroys the window itself, so the message must not go on to DefWindowProcW,
        // which would do so too.
        FormClose();
        return 0;
    case WM_DESTROY:
        // A parent gets WM_DESTROY before its children are destroyed, so the property getters
        // still find live trees and a live check box here.
        FormStorage1.SaveOnDestroy(hwnd_);
        FormDestroy();
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

// Fonts come before the controls, which are given them as they are made, and the controls exist
// before the window is first shown and its settings are restored.
void TForm1::FormCreate() {
    tempCopies_ = std::make_unique<TempCopies>();
    formFont_.reset(MakeFont(-11, false));
    labelFont_.reset(MakeFont(-16, true));
    goGlyphs_.reset(::LoadImageW(instance_, MAKEINTRESOURCEW(IDB_GO_ARROW), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    SetFont(hwnd_, formFont_);
    CreateControls();
    RxGradientCaption1.Attach(hwnd_, L"Tolvane");
    TaskbarProgress::AcceptButtonCreated(hwnd_);
}

// Controls are made in tab order (Go, check box, the trees, the lists); the labels take
// no focus, so their place in that order does not matter.
void TForm1::CreateControls() {
    // These places hold until the first WM_SIZE after creation, when FormResize moves the controls
    // to fit the real window.
    const MainLayout designed = DesignedLayout();
    auto child = [this](const wchar_t* className, const wchar_t* text, DWORD style, int id, const RECT& r) {
        HWND control = ::CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, Width(r),
                                         Height(r), hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                         instance_, nullptr);
        SetFont(control, formFont_);
        return control;
    };
    // FormResize takes a non-null BitBtn1 to mean that the controls exist. As it is the first one
    // made, nothing further down may resize the main window.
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
    // Sending the views to the bottom one after another leaves them in loop order behind Go and
    // the check box, which is the order Tab follows.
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
    // Replaces the form font that child has just set.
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
    // The outer rectangle is read because ComputeLayout works from it; the size that comes with
    // WM_SIZE is the client area's.
    RECT window;
    ::GetWindowRect(hwnd_, &window);
    const MainLayout l = ComputeLayout(Width(window), Height(window));
    Place(SystemTreeView1.hwnd(), l.tree1);
    Place(SystemListView1.hwnd(), l.list1);
    Place(Label1, l.label1);
    Place(SystemTreeView2.hwnd(), l.tree2);
    Place(SystemListView2.hwnd(), l.list2);
    Place(Label2, l.label2);
    Place(cbTargetsUnique, l.targetsUnique);
    Place(BitBtn1, l.goButton);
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
