#include "shellview/folder_tree.h"

#include <windowsx.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "common/dpi.h"
#include "shellview/busy_scope.h"
#include "shellview/file_list.h"
#include "shellview/folder_tree_record.h"
#include "shellview/shell_items.h"

namespace tolvane::shellview {

namespace {

// The tree-view control keeps timers of its own at small ids.
constexpr UINT_PTR kReadDelayTimer = 0x5456;
constexpr UINT kReadDelayMs = 500;
constexpr int kIndent = 19;  // at 96 DPI

UINT FolderChangedMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"Tolvane.ShellView.FolderChanged");
    return message;
}

}  // namespace

FolderTree::FolderTree() = default;

FolderTree::~FolderTree() {
    if (list_) list_->tree_ = nullptr;
    if (hwnd_) {
        // Detach first: the parent stops forwarding to us once hwnd() is null.
        const HWND window = hwnd_;
        OnDestroy();
        hook_.Remove();
        hwnd_ = nullptr;
        ::DestroyWindow(window);
    }
}

void FolderTree::Create(HWND parent, int controlId, const RECT& bounds) {
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_TREEVIEW_CLASSES};
    ::InitCommonControlsEx(&classes);
    hwnd_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT |
                                  TVS_SHOWSELALWAYS,
                              bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), ::GetModuleHandleW(nullptr),
                              nullptr);
    if (!hwnd_) return;
    hook_.Install(hwnd_, HookProc, this);
    TreeView_SetIndent(hwnd_, kIndent);
    TreeView_SetImageList(hwnd_, SystemSmallImages(), TVSIL_NORMAL);
    desktop_ = DesktopFolder();
    listFed_ = false;
    InsertRoot();
    if (pendingDirectory_) {
        const std::wstring path = std::move(*pendingDirectory_);
        pendingDirectory_.reset();
        SetDirectory(path);
    }
}

void FolderTree::SetDpi(UINT dpi) {
    if (!hwnd_) return;
    // In this order: a new image list gives the tree an indent of its own (Wine: its icons'
    // width, at least).
    TreeView_SetImageList(hwnd_, SystemImagesForDpi(dpi), TVSIL_NORMAL);
    TreeView_SetIndent(hwnd_, ScaleToDpi(kIndent, dpi));
}

void FolderTree::LinkList(FileList* list) {
    if (list_) list_->tree_ = nullptr;
    list_ = list;
    if (!list_) return;
    if (list_->tree_ && list_->tree_ != this) list_->tree_->list_ = nullptr;
    list_->tree_ = this;
    if (SelectedItem()) {
        listFed_ = true;
        FeedList(false);
    }
}

std::wstring FolderTree::Directory() const {
    const Record* record = hwnd_ ? RecordOf(TreeView_GetSelection(hwnd_)) : nullptr;
    return record ? record->Path() : std::wstring();
}

void FolderTree::SetDirectory(const std::wstring& path) {
    if (!hwnd_) {
        pendingDirectory_ = path;
        return;
    }
    // A path may parse to a file, but files are not in the tree: the walk then fails.
    UniquePidl target = ParsePath(desktop_.get(), path);
    HTREEITEM item = target ? WalkTo(target.get(), false) : nullptr;
    TreeView_SelectItem(hwnd_, item);
    if (item) TreeView_EnsureVisible(hwnd_, item);
}

std::optional<std::wstring> FolderTree::SelectedCaption() const {
    const HTREEITEM item = hwnd_ ? TreeView_GetSelection(hwnd_) : nullptr;
    if (!item) return std::nullopt;
    wchar_t text[MAX_PATH] = L"";
    TVITEMW data{};
    data.mask = TVIF_TEXT | TVIF_HANDLE;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = MAX_PATH;
    TreeView_GetItem(hwnd_, &data);
    return std::wstring(text);
}

void FolderTree::Reset() {
    if (!hwnd_) return;
    WaitCursor wait;
    const UniquePidl remembered = ClonePidl(SelectedItem());
    {
        RedrawOff redraw(hwnd_);
        quiet_ = true;
        ::KillTimer(hwnd_, kReadDelayTimer);
        TreeView_SelectItem(hwnd_, nullptr);
        TreeView_DeleteAllItems(hwnd_);
        InsertRoot();
        HTREEITEM item = remembered ? WalkTo(remembered.get(), true) : nullptr;
        TreeView_SelectItem(hwnd_, item);
        if (item) TreeView_EnsureVisible(hwnd_, item);
        quiet_ = false;
    }
    RestartWatcher();
    listFed_ = true;
    FeedList(true);
}

LPCITEMIDLIST FolderTree::SelectedItem() const {
    if (!hwnd_) return nullptr;
    const Record* record = RecordOf(TreeView_GetSelection(hwnd_));
    return record ? record->pidl.get() : nullptr;
}

LRESULT FolderTree::OnNotify(const NMHDR& header) {
    switch (header.code) {
    case TVN_ITEMEXPANDINGW: {
        const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
        if (change.action & TVE_EXPAND) OnItemExpanding(change.itemNew.hItem);
        return FALSE;
    }
    case TVN_SELCHANGEDW:
        if (!quiet_) OnSelectionChanged();
        return 0;
    case TVN_DELETEITEMW:
        delete reinterpret_cast<Record*>(reinterpret_cast<const NMTREEVIEWW&>(header).itemOld.lParam);
        return 0;
    case TVN_GETDISPINFOW:
        // The control hands us its own structure to fill in.
        OnGetDispInfo(reinterpret_cast<NMTVDISPINFOW&>(const_cast<NMHDR&>(header)));
        return 0;
    default:
        // NM_RCLICK left unhandled makes the control send itself WM_CONTEXTMENU.
        return 0;
    }
}

LRESULT FolderTree::HookProc(void* self, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* tree = static_cast<FolderTree*>(self);
    if (message == WM_NCDESTROY) {
        tree->hwnd_ = nullptr;
        return WindowHook::CallPrevious(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    if (tree->menu_.HandleMenuMessage(message, wParam, lParam, result)) return result;
    if (message == FolderChangedMessage()) {
        tree->OnFolderChanged(wParam);
        return 0;
    }
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (tree->onKeyDown) tree->onKeyDown(static_cast<WORD>(wParam));
        break;
    case WM_TIMER:
        if (wParam != kReadDelayTimer) break;
        tree->OnReadDelayElapsed();
        return 0;
    case WM_CONTEXTMENU:
        tree->OnContextMenu(lParam);
        return 0;
    case WM_DESTROY:
        tree->OnDestroy();
        break;
    }
    return WindowHook::CallPrevious(window, message, wParam, lParam);
}

void FolderTree::OnContextMenu(LPARAM position) {
    POINT at{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    HTREEITEM item = nullptr;
    if (at.x == -1 && at.y == -1) {
        // From the keyboard: the selected item, the menu at its label.
        item = TreeView_GetSelection(hwnd_);
        RECT label;
        if (!item || !TreeView_GetItemRect(hwnd_, item, &label, TRUE)) return;
        at = {label.left, label.bottom};
        ::ClientToScreen(hwnd_, &at);
    } else {
        TVHITTESTINFO hit{};
        hit.pt = at;
        ::ScreenToClient(hwnd_, &hit.pt);
        item = TreeView_HitTest(hwnd_, &hit);
        if (!item || !(hit.flags & TVHT_ONITEM)) return;
        TreeView_SelectItem(hwnd_, item);
    }
    const Record* record = RecordOf(item);
    if (!record) return;
    // A copy: the command may change the tree (and its records) while it runs.
    const UniquePidl target = ClonePidl(record->pidl.get());
    if (onContextMenu)
        onContextMenu(target.get(), at);
    else
        menu_.Show(hwnd_, target.get(), at, CMF_EXPLORE);
    // The command may have deleted or renamed the folder. Our watch does not see that:
    // Wine keeps a watched folder until the watch lets go, and Windows does not report
    // a rename of the watched folder itself.
    if (hwnd_) RefreshSelected();
}

void FolderTree::OnFolderChanged(WPARAM token) {
    if (token != watchToken_) return;  // from a watch that has been replaced since
    FolderChanges changes = watcher_.TakeChanges();
    if (changes.incomplete)
        RefreshSelected();
    else if (!changes.names.empty())
        ApplyChanges(changes.names);
}

void FolderTree::RefreshSelected() {
    // Letting go of the folder also lets a pending deletion of it complete.
    watcher_.Drop();
    const HTREEITEM item = TreeView_GetSelection(hwnd_);
    const Record* record = RecordOf(item);
    if (!record) return;
    WaitCursor wait;
    const std::wstring path = record->Path();
    if (path.empty() || FolderExists(path)) {
        // The list reads the folder first: its reading also names the subfolders, so the
        // folder is listed once. Most changes are files coming and going (an archiver
        // unpacking into the folder); the shell's reading of the subfolders is slow in a
        // folder of many files, so it is skipped while they are the ones already shown.
        FeedList(true);
        if (path.empty() || !record->childrenRead || CurrentSubfolders(path) != record->subfolderNames)
            ReadChildren(item);
        RestartWatcher();
        return;
    }
    // The folder itself is gone: select the nearest ancestor still there, then read
    // that one's subfolders again so the vanished one leaves the tree.
    HTREEITEM parent = TreeView_GetParent(hwnd_, item);
    while (parent) {
        const Record* above = RecordOf(parent);
        const std::wstring abovePath = above ? above->Path() : std::wstring();
        if (abovePath.empty() || FolderExists(abovePath)) break;
        parent = TreeView_GetParent(hwnd_, parent);
    }
    if (!parent) return;
    TreeView_SelectItem(hwnd_, parent);
    ReadChildren(parent);
}

void FolderTree::OnReadDelayElapsed() {
    ::KillTimer(hwnd_, kReadDelayTimer);
    FeedList(false);
}

void FolderTree::OnDestroy() {
    watcher_.Stop();
    ::KillTimer(hwnd_, kReadDelayTimer);
    // The parent may no longer forward TVN_DELETEITEM while the windows go down, so the
    // records are freed here; the notifications that follow find none.
    FreeRecords(TreeView_GetRoot(hwnd_));
}

void FolderTree::OnSelectionChanged() {
    WaitCursor wait;
    RestartWatcher();
    if (!list_) return;
    if (!listFed_) {
        listFed_ = true;
        FeedList(false);
        return;
    }
    // Setting the timer again restarts its wait.
    ::SetTimer(hwnd_, kReadDelayTimer, kReadDelayMs, nullptr);
}

void FolderTree::OnItemExpanding(HTREEITEM item) {
    WaitCursor wait;
    EnsureChildren(item);
}

void FolderTree::OnGetDispInfo(NMTVDISPINFOW& info) const {
    const auto* record = reinterpret_cast<const Record*>(info.item.lParam);
    if (!record) return;
    if (info.item.mask & TVIF_IMAGE) info.item.iImage = SmallIconIndex(record->pidl.get(), false);
    if (info.item.mask & TVIF_SELECTEDIMAGE) info.item.iSelectedImage = SmallIconIndex(record->pidl.get(), true);
    info.item.mask |= TVIF_DI_SETITEM;
}

FolderTree::Record* FolderTree::RecordOf(HTREEITEM item) const {
    if (!item) return nullptr;
    TVITEMW data{};
    data.mask = TVIF_PARAM | TVIF_HANDLE;
    data.hItem = item;
    if (!TreeView_GetItem(hwnd_, &data)) return nullptr;
    return reinterpret_cast<Record*>(data.lParam);
}

HTREEITEM FolderTree::InsertItem(HTREEITEM parent, HTREEITEM after, UniquePidl pidl, const std::wstring& text,
                                 bool hasChildren) {
    auto record = std::make_unique<Record>();
    record->pidl = std::move(pidl);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM;
    insert.item.pszText = const_cast<wchar_t*>(text.c_str());
    insert.item.iImage = I_IMAGECALLBACK;
    insert.item.iSelectedImage = I_IMAGECALLBACK;
    insert.item.cChildren = hasChildren ? 1 : 0;
    insert.item.lParam = reinterpret_cast<LPARAM>(record.get());
    const HTREEITEM item = TreeView_InsertItem(hwnd_, &insert);
    if (item) record.release();  // freed on TVN_DELETEITEM
    return item;
}

void FolderTree::InsertRoot() {
    UniquePidl root = DesktopPidl();
    const std::wstring name = desktop_ ? DisplayName(desktop_.get(), root.get(), SHGDN_NORMAL) : std::wstring();
    const HTREEITEM item = InsertItem(TVI_ROOT, TVI_LAST, std::move(root), name, true);
    if (!item) return;
    EnsureChildren(item);
    TreeView_Expand(hwnd_, item, TVE_EXPAND);
}

void FolderTree::EnsureChildren(HTREEITEM item) {
    const Record* record = RecordOf(item);
    if (record && !record->childrenRead) ReadChildren(item);
}

// Brings the item's children up to date with the folder: the ones gone are deleted (with
// their subtrees), new ones inserted in the shell's order, and the ones still there kept
// as they are, expanded or not. Both lists are in the shell's order, so one pass merges.
void FolderTree::ReadChildren(HTREEITEM item) {
    Record* record = RecordOf(item);
    if (!record) return;
    ++childReads_;
    record->childrenRead = true;
    const std::wstring path = record->Path();
    record->subfolderNames = path.empty() ? std::vector<std::wstring>() : CurrentSubfolders(path);
    const ComPtr<IShellFolder> folder = BindFolder(desktop_.get(), record->pidl.get());
    std::vector<ChildItem> found;
    if (folder) found = EnumerateChildren(folder.get(), kFolderFlags, kFolderAttributes);
    std::erase_if(found, [](const ChildItem& child) { return !IsFolderToShow(child); });

    HTREEITEM existing = TreeView_GetChild(hwnd_, item);
    HTREEITEM previous = TVI_FIRST;
    auto deleteExisting = [&] {
        const HTREEITEM gone = existing;
        existing = TreeView_GetNextSibling(hwnd_, existing);
        TreeView_DeleteItem(hwnd_, gone);
    };
    for (ChildItem& child : found) {
        int order = 1;
        while (existing) {
            const Record* shown = RecordOf(existing);
            order = shown ? CompareChildren(folder.get(), LastId(shown->pidl.get()), child.pidl.get()) : -1;
            if (order >= 0) break;
            deleteExisting();
        }
        if (existing && order == 0) {
            previous = existing;
            existing = TreeView_GetNextSibling(hwnd_, existing);
            continue;
        }
        UniquePidl absolute = CombinePidl(record->pidl.get(), child.pidl.get());
        if (!absolute) continue;
        const bool hasChildren = (child.attributes & SFGAO_HASSUBFOLDER) != 0;
        if (const HTREEITEM inserted = InsertItem(item, previous, std::move(absolute), child.name, hasChildren))
            previous = inserted;
    }
    while (existing) deleteExisting();

    record->children.clear();
    for (HTREEITEM child = TreeView_GetChild(hwnd_, item); child; child = TreeView_GetNextSibling(hwnd_, child))
        record->children.push_back(child);
    ShowButton(item, !record->children.empty());
}

void FolderTree::ShowButton(HTREEITEM item, bool hasChildren) {
    TVITEMW button{};
    button.mask = TVIF_CHILDREN | TVIF_HANDLE;
    button.hItem = item;
    button.cChildren = hasChildren ? 1 : 0;
    TreeView_SetItem(hwnd_, &button);
}

HTREEITEM FolderTree::FindChild(HTREEITEM parent, IShellFolder* folder, LPCITEMIDLIST childId) const {
    for (HTREEITEM child = TreeView_GetChild(hwnd_, parent); child; child = TreeView_GetNextSibling(hwnd_, child)) {
        const Record* record = RecordOf(child);
        if (record && CompareChildren(folder, LastId(record->pidl.get()), childId) == 0) return child;
    }
    return nullptr;
}

// Walks down from the root along target, reading and expanding the items on the way.
// When a step is not found: the deepest item reached, or nullptr.
HTREEITEM FolderTree::WalkTo(LPCITEMIDLIST target, bool deepestWhenMissing) {
    HTREEITEM item = TreeView_GetRoot(hwnd_);
    const size_t depth = PidlLength(target);
    for (size_t level = 1; item && level <= depth; ++level) {
        EnsureChildren(item);
        const Record* record = RecordOf(item);
        const ComPtr<IShellFolder> folder = record ? BindFolder(desktop_.get(), record->pidl.get()) : ComPtr<IShellFolder>();
        const UniquePidl step = PidlPrefix(target, level);
        const HTREEITEM child = folder && step ? FindChild(item, folder.get(), LastId(step.get())) : nullptr;
        if (!child) return deepestWhenMissing ? item : nullptr;
        TreeView_Expand(hwnd_, item, TVE_EXPAND);
        item = child;
    }
    return item;
}

void FolderTree::FreeRecords(HTREEITEM first) {
    for (HTREEITEM item = first; item; item = TreeView_GetNextSibling(hwnd_, item)) {
        FreeRecords(TreeView_GetChild(hwnd_, item));
        delete RecordOf(item);
        TVITEMW data{};
        data.mask = TVIF_PARAM | TVIF_HANDLE;
        data.hItem = item;
        data.lParam = 0;
        TreeView_SetItem(hwnd_, &data);
    }
}

void FolderTree::RestartWatcher() {
    ++watchToken_;
    const std::wstring path = Directory();
    if (path.empty())
        watcher_.Stop();
    else
        watcher_.Start(path, hwnd_, FolderChangedMessage(), watchToken_, FolderWatcher::kNameChanges);
}

std::vector<std::wstring> FolderTree::CurrentSubfolders(const std::wstring& path) const {
    if (const auto* read = list_ ? list_->SubfoldersRead(path) : nullptr) return *read;
    return ListFolder(path).subfolders;
}

void FolderTree::FeedList(bool force) {
    if (list_) list_->ShowFolder(SelectedItem(), force);
}

}  // namespace tolvane::shellview
