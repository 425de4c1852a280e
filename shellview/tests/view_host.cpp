/*
 * Provides a real top-level window to hold the trees and lists under test, plus helpers that read
 * back what those controls show. The window keeps a pointer to its host object from creation until
 * its last message, and the window procedure uses it to route notifications. A notification goes
 * to the tree or list whose window sent it, and that view's answer is returned to the control. The
 * reading helpers ask the controls themselves, so tests see the displayed text rather than the
 * views' own records.
 */
#include "shellview/tests/view_host.h"

#include <algorithm>

namespace tolvane::shellview::testing {

namespace {

constexpr wchar_t kClassName[] = L"TolvaneShellViewTestHost";

void RegisterHostClass(WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A class background may be a system colour number plus one in place of a brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    ::RegisterClassExW(&windowClass);  // fails harmlessly when already registered
}

}  // namespace

HostWindow::HostWindow() {
    RegisterHostClass(WindowProc);
    // The last argument hands this object to the window procedure, which picks it up in
    // WM_NCCREATE, while this call is still running.
    hwnd_ = ::CreateWindowExW(0, kClassName, L"Shell views", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 560, 600, nullptr,
                              nullptr, ::GetModuleHandleW(nullptr), this);
}

HostWindow::~HostWindow() { Destroy(); }

void HostWindow::Destroy() {
    // The window procedure clears the handle when the window goes, so a second call, or the
    // destructor after an earlier Destroy, does nothing.
    if (hwnd_) ::DestroyWindow(hwnd_);
}

// Columns are 264 apart and 257 wide, which leaves a gap of 7: column 0 spans 8 to 265, column 1
// spans 272 to 529. Lists use the same columns, below the trees.
RECT HostWindow::TreeBounds(int column) { return RECT{8 + column * 264, 8, 265 + column * 264, 340}; }
RECT HostWindow::ListBounds(int column) { return RECT{8 + column * 264, 345, 265 + column * 264, 540}; }

LRESULT CALLBACK HostWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before this one find no host pointer and get the default handling.
    if (message == WM_NCCREATE) {
        auto* host = static_cast<HostWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
    }
    auto* host = reinterpret_cast<HostWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (host && message == WM_NOTIFY) return host->OnNotify(*reinterpret_cast<NMHDR*>(lParam));
    // The last message a window gets. Clearing both links here covers every way the window may be
    // destroyed, not just Destroy.
    if (host && message == WM_NCDESTROY) {
        host->hwnd_ = nullptr;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT HostWindow::OnNotify(const NMHDR& header) {
    for (FolderTree* tree : trees_)
        if (header.hwndFrom == tree->hwnd()) return tree->OnNotify(header);
    for (FileList* list : lists_)
        if (header.hwndFrom == list->hwnd()) return list->OnNotify(header);
    // Senders that were not forwarded get 0, the usual answer for a notification left unhandled.
    return 0;
}

std::vector<std::wstring> ListNames(const FileList& list) {
    std::vector<std::wstring> names;
    const int count = ListView_GetItemCount(list.hwnd());
    for (int i = 0; i < count; ++i) {
        // Cleared for each row, so a row without text gives an empty name and not the previous
        // one. Longer texts are cut to fit, terminator included.
        wchar_t text[MAX_PATH] = L"";
        ListView_GetItemText(list.hwnd(), i, 0, text, MAX_PATH);
        names.push_back(text);
    }
    return names;
}

std::wstring Caption(HWND tree, HTREEITEM item) {
    wchar_t text[MAX_PATH] = L"";
    TVITEMW data{};
    data.mask = TVIF_TEXT | TVIF_HANDLE;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = MAX_PATH;
    TreeView_GetItem(tree, &data);
    return text;
}

std::vector<std::wstring> ChildCaptions(HWND tree, HTREEITEM parent) {
    std::vector<std::wstring> captions;
    // Walks the direct children in display order; grandchildren are left out.
    for (HTREEITEM child = TreeView_GetChild(tree, parent); child; child = TreeView_GetNextSibling(tree, child))
        captions.push_back(Caption(tree, child));
    return captions;
}

HTREEITEM FindChild(HWND tree, HTREEITEM parent, const std::wstring& caption) {
    for (HTREEITEM child = TreeView_GetChild(tree, parent); child; child = TreeView_GetNextSibling(tree, child))
        if (Caption(tree, child) == caption) return child;
    return nullptr;
}

HTREEITEM FindLoaded(HWND tree, HTREEITEM first, const std::wstring& caption) {
    // Goes depth first: an item, then everything below it, then its next sibling, so the first
    // match from the top wins. Only items already in the tree are seen; nothing is expanded to
    // look further.
    for (HTREEITEM item = first; item; item = TreeView_GetNextSibling(tree, item)) {
        if (Caption(tree, item) == caption) return item;
        if (HTREEITEM found = FindLoaded(tree, TreeView_GetChild(tree, item), caption)) return found;
    }
    return nullptr;
}

bool IsExpanded(HWND tree, HTREEITEM item) {
    return (TreeView_GetItemState(tree, item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

std::wstring SpecialFolderName(int folder) {
    LPITEMIDLIST pidl = nullptr;
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, folder, &pidl))) return std::wstring();
    // Frees the list on return, while the raw pointer stays usable for the call below.
    const UniquePidl owned(pidl);
    SHFILEINFOW info{};
    ::SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidl), 0, &info, sizeof info, SHGFI_PIDL | SHGFI_DISPLAYNAME);
    return info.szDisplayName;
}

bool Contains(const std::vector<std::wstring>& names, const std::wstring& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace tolvane::shellview::testing
