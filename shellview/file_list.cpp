#include "shellview/file_list.h"

#include <shlwapi.h>
#include <windowsx.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "common/paths.h"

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
    // LVS_OWNERDATA: the control asks for names and icons of the items it draws, so a
    // folder of thousands of files is shown without inserting each one.
    hwnd_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_LIST | LVS_SHAREIMAGELISTS | LVS_OWNERDATA,
                              bounds.left,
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

std::wstring FileList::Folder() const { return folderPath_; }

void FileList::Reset() {
    if (tree_) ShowFolder(tree_->SelectedItem(), false);
}

void FileList::ShowFolder(LPCITEMIDLIST folder, bool force) {
    if (!force && desktop_ && SameItem(desktop_.get(), folder_.get(), folder)) return;
    folder_ = ClonePidl(folder);
    folderPath_ = PathOfPidl(folder_.get());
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
    const UniquePidl item = AbsoluteItem(static_cast<size_t>(index));
    if (!item) return;
    if (onContextMenu)
        onContextMenu(item.get(), at);
    else
        menu_.Show(hwnd_, item.get(), at, 0);
}

UniquePidl FileList::AbsoluteItem(size_t index) const {
    const Entry& entry = entries_[index];
    if (entry.pidl) return CombinePidl(folder_.get(), entry.pidl.get());
    return ParsePath(desktop_.get(), JoinPath(folderPath_, entry.name));
}

void FileList::OnGetDispInfo(NMLVDISPINFOW& info) {
    if (info.item.iItem < 0 || static_cast<size_t>(info.item.iItem) >= entries_.size()) return;
    Entry& entry = entries_[static_cast<size_t>(info.item.iItem)];
    if ((info.item.mask & LVIF_TEXT) && info.item.pszText && info.item.cchTextMax > 0)
        ::StrCpyNW(info.item.pszText, entry.name.c_str(), info.item.cchTextMax);
    if (info.item.mask & LVIF_IMAGE) {
        if (entry.icon < 0) {
            if (entry.pidl) {
                const UniquePidl item = CombinePidl(folder_.get(), entry.pidl.get());
                entry.icon = item ? SmallIconIndex(item.get(), false) : 0;
            } else {
                SHFILEINFOW file{};
                const DWORD_PTR found = ::SHGetFileInfoW(JoinPath(folderPath_, entry.name).c_str(), 0, &file,
                                                         sizeof file, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
                entry.icon = found ? file.iIcon : 0;
            }
        }
        info.item.iImage = entry.icon;
    }
}

void FileList::ReadFolder() {
    WaitCursor wait;
    // Reading the same folder again keeps the icons already looked up: asking the shell
    // for a file's icon is slow, and a folder being unpacked into is read again and again.
    std::unordered_map<std::wstring, int> knownIcons;
    if (!folderPath_.empty() && folderPath_ == readPath_) {
        for (const Entry& entry : entries_)
            if (entry.icon >= 0) knownIcons.emplace(entry.name, entry.icon);
    }
    entries_.clear();
    readPath_ = folderPath_;
    if (!folderPath_.empty()) {
        ReadFileSystemFolder(folderPath_);
        for (Entry& entry : entries_) {
            if (const auto known = knownIcons.find(entry.name); known != knownIcons.end()) entry.icon = known->second;
        }
    } else if (folder_) {
        ReadShellFolder();
    }
    // One change of the item count: nothing is inserted, so no redraw to hold off.
    ListView_SetItemCountEx(hwnd_, static_cast<int>(entries_.size()), 0);
    ::InvalidateRect(hwnd_, nullptr, TRUE);
}

// Listed straight from the file system: the shell's enumeration asks for attributes and
// names item by item, which makes re-reading a folder of many files slow.
void FileList::ReadFileSystemFolder(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    const FindHandle find(::FindFirstFileExW(JoinPath(path, L"*").c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) entries_.push_back({found.cFileName, {}, -1});
    } while (::FindNextFileW(find.get(), &found));
    // The order Explorer shows: by name, digits compared as numbers.
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return ::StrCmpLogicalW(a.name.c_str(), b.name.c_str()) < 0; });
}

void FileList::ReadShellFolder() {
    const ComPtr<IShellFolder> folder = BindFolder(desktop_.get(), folder_.get());
    if (!folder) return;
    for (ChildItem& child : EnumerateChildren(folder.get(), kEntryFlags, kEntryAttributes)) {
        if (IsFileToShow(child)) entries_.push_back({std::move(child.name), std::move(child.pidl), -1});
    }
}

}  // namespace tolvane::shellview
