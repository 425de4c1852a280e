#include "shellview/file_list.h"

#include <windowsx.h>

#include <utility>

#include "shellview/busy_scope.h"
#include "shellview/folder_tree.h"
#include "shellview/shell_items.h"

namespace tolvane::shellview {

namespace {

constexpr UINT_PTR kSubclassId = 1;
// Folders are enumerated too: an archive the shell browses as a folder (SFGAO_STREAM)
// is still a file to us.
constexpr SHCONTF kEntryFlags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;
constexpr SFGAOF kEntryAttributes = SFGAO_FOLDER | SFGAO_STREAM;

bool IsFileToShow(const ChildItem& child) {
    return (child.attributes & SFGAO_FOLDER) == 0 || (child.attributes & SFGAO_STREAM) != 0;
}

}  // namespace

FileList::FileList() = default;

FileList::~FileList() {
    if (tree_) tree_->list_ = nullptr;
    if (hwnd_) {
        const HWND window = hwnd_;
        ::RemoveWindowSubclass(window, SubclassProc, kSubclassId);
        hwnd_ = nullptr;
        ::DestroyWindow(window);
    }
}

void FileList::Create(HWND parent, int controlId, const RECT& bounds) {
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&classes);
    // LVS_SHAREIMAGELISTS: the system's image list must outlive the control.
    hwnd_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_LIST | LVS_SHAREIMAGELISTS, bounds.left,
                              bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), ::GetModuleHandleW(nullptr),
                              nullptr);
    if (!hwnd_) return;
    ::SetWindowSubclass(hwnd_, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    ListView_SetImageList(hwnd_, SystemSmallImages(), LVSIL_SMALL);
    desktop_ = DesktopFolder();
    // A folder given before the window existed is read now.
    if (folder_) ReadFolder();
}

std::wstring FileList::Folder() const { return PathOfPidl(folder_.get()); }

void FileList::Reset() {
    if (tree_) ShowFolder(tree_->SelectedItem(), false);
}

void FileList::ShowFolder(LPCITEMIDLIST folder, bool force) {
    if (!force && desktop_ && SameItem(desktop_.get(), folder_.get(), folder)) return;
    folder_ = ClonePidl(folder);
    if (hwnd_) ReadFolder();
}

LRESULT FileList::OnNotify(const NMHDR& header) {
    if (header.code == LVN_GETDISPINFOW) {
        // The control hands us its own structure to fill in.
        OnGetDispInfo(reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(header)));
    }
    // NM_RCLICK left unhandled makes the control send itself WM_CONTEXTMENU.
    return 0;
}

LRESULT CALLBACK FileList::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR self) {
    auto* list = reinterpret_cast<FileList*>(self);
    if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(window, SubclassProc, kSubclassId);
        list->hwnd_ = nullptr;
        list->entries_.clear();
        return ::DefSubclassProc(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    if (list->menu_.HandleMenuMessage(message, wParam, lParam, result)) return result;
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (list->onKeyDown) list->onKeyDown(static_cast<WORD>(wParam));
        break;
    case WM_CONTEXTMENU:
        list->OnContextMenu(lParam);
        return 0;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

void FileList::OnContextMenu(LPARAM position) {
    POINT at{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    int index = -1;
    if (at.x == -1 && at.y == -1) {
        // From the keyboard: the focused item, the menu at its label.
        index = ListView_GetNextItem(hwnd_, -1, LVNI_FOCUSED);
        RECT label;
        if (index < 0 || !ListView_GetItemRect(hwnd_, index, &label, LVIR_LABEL)) return;
        at = {label.left, label.bottom};
        ::ClientToScreen(hwnd_, &at);
    } else {
        LVHITTESTINFO hit{};
        hit.pt = at;
        ::ScreenToClient(hwnd_, &hit.pt);
        index = ListView_HitTest(hwnd_, &hit);
        if (index < 0 || !(hit.flags & LVHT_ONITEM)) return;
    }
    if (static_cast<size_t>(index) >= entries_.size()) return;
    // The menu is for this one item: it alone is selected.
    ListView_SetItemState(hwnd_, -1, 0, LVIS_SELECTED);
    ListView_SetItemState(hwnd_, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    const UniquePidl item = CombinePidl(folder_.get(), entries_[index].get());
    if (!item) return;
    if (onContextMenu)
        onContextMenu(item.get(), at);
    else
        menu_.Show(hwnd_, item.get(), at, 0);
}

void FileList::OnGetDispInfo(NMLVDISPINFOW& info) const {
    if (!(info.item.mask & LVIF_IMAGE)) return;
    // Items are never sorted after insertion: the index is the entry's position.
    if (info.item.iItem < 0 || static_cast<size_t>(info.item.iItem) >= entries_.size()) return;
    const UniquePidl item = CombinePidl(folder_.get(), entries_[info.item.iItem].get());
    info.item.iImage = item ? SmallIconIndex(item.get(), false) : 0;
    info.item.mask |= LVIF_DI_SETITEM;
}

void FileList::ReadFolder() {
    WaitCursor wait;
    RedrawOff redraw(hwnd_);
    ListView_DeleteAllItems(hwnd_);
    entries_.clear();
    if (!folder_) return;
    const ComPtr<IShellFolder> folder = BindFolder(desktop_.get(), folder_.get());
    if (!folder) return;
    for (ChildItem& child : EnumerateChildren(folder.get(), kEntryFlags, kEntryAttributes)) {
        if (!IsFileToShow(child)) continue;
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = static_cast<int>(entries_.size());
        item.pszText = child.name.data();
        item.iImage = I_IMAGECALLBACK;
        if (ListView_InsertItem(hwnd_, &item) < 0) continue;
        entries_.push_back(std::move(child.pidl));
    }
}

}  // namespace tolvane::shellview
