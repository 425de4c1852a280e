#include "shellview/file_list.h"

#include <shlwapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "common/paths.h"
#include "common/redraw_lock.h"

#include "shellview/busy_scope.h"
#include "shellview/folder_tree.h"
#include "shellview/shell_items.h"

namespace tolvane::shellview {

namespace {

// Folders are enumerated too: an archive the shell browses as a folder (SFGAO_STREAM)
// is still a file to us.
constexpr SHCONTF kEntryFlags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;
constexpr SFGAOF kEntryAttributes = SFGAO_FOLDER | SFGAO_STREAM;

bool IsFileToShow(const ChildItem& child) {
    return (child.attributes & SFGAO_FOLDER) == 0 || (child.attributes & SFGAO_STREAM) != 0;
}

// The order Explorer shows: by name, digits compared as numbers.
bool ShownBefore(const std::wstring& a, const std::wstring& b) { return ::StrCmpLogicalW(a.c_str(), b.c_str()) < 0; }

}  // namespace

FileList::FileList() = default;

FileList::~FileList() {
    if (tree_) tree_->list_ = nullptr;
    if (hwnd_) {
        const HWND window = hwnd_;
        hook_.Remove();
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
    hook_.Install(hwnd_, HookProc, this);
    ListView_SetImageList(hwnd_, SystemSmallImages(), LVSIL_SMALL);
    desktop_ = DesktopFolder();
    // A folder given before the window existed is read now.
    if (folder_) ReadFolder();
}

void FileList::SetDpi(UINT dpi) {
    if (hwnd_) ListView_SetImageList(hwnd_, SystemImagesForDpi(dpi), LVSIL_SMALL);
}

std::wstring FileList::Folder() const { return folderPath_; }

const std::vector<std::wstring>* FileList::SubfoldersRead(const std::wstring& path) const {
    return !path.empty() && path == readPath_ ? &subfolders_ : nullptr;
}

void FileList::Reset() {
    if (tree_) ShowFolder(tree_->SelectedItem(), false);
}

void FileList::ShowFolder(LPCITEMIDLIST folder, bool force) {
    if (!force && desktop_ && SameItem(desktop_.get(), folder_.get(), folder)) return;
    // Asking the shell for a path is slow; the folder read again keeps the one it has.
    const bool samePidl = folder_ && folder && ::ILGetSize(folder) == ::ILGetSize(folder_.get()) &&
                          std::memcmp(folder, folder_.get(), ::ILGetSize(folder)) == 0;
    if (samePidl && hwnd_) {
        ReadFolder();
        return;
    }
    folder_ = ClonePidl(folder);
    folderPath_ = PathOfPidl(folder_.get());
    if (hwnd_) ReadFolder();
}

LRESULT FileList::OnNotify(const NMHDR& header) {
    if (header.code == LVN_GETDISPINFOW) {
        // The control hands us its own structure to fill in.
        OnGetDispInfo(reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(header)));
    }
    if (header.code == NM_CUSTOMDRAW) return OnCustomDraw(reinterpret_cast<const NMLVCUSTOMDRAW&>(header));
    // NM_RCLICK left unhandled makes the control send itself WM_CONTEXTMENU.
    return 0;
}

LRESULT FileList::HookProc(void* self, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* list = static_cast<FileList*>(self);
    if (message == WM_NCDESTROY) {
        list->hwnd_ = nullptr;
        list->entries_.clear();
        return WindowHook::CallPrevious(window, message, wParam, lParam);
    }
    // See RedrawLock: the control would lay itself out and repaint.
    if (RedrawLock::IsVisibilityChangeOnly(message, wParam, lParam)) return 0;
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
    return WindowHook::CallPrevious(window, message, wParam, lParam);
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
    const Entry& entry = entries_[static_cast<size_t>(info.item.iItem)];
    if ((info.item.mask & LVIF_TEXT) && info.item.pszText && info.item.cchTextMax > 0)
        ::StrCpyNW(info.item.pszText, entry.name.c_str(), info.item.cchTextMax);
    // The control keeps the icon's room but leaves the icon to us (see DrawItemIcon).
    if (info.item.mask & LVIF_IMAGE) info.item.iImage = I_IMAGENONE;
}

LRESULT FileList::OnCustomDraw(const NMLVCUSTOMDRAW& draw) {
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        // Asked once a painting rather than once an item; GetFocus is a round trip to
        // the server under Wine.
        paint_ = {::GetFocus() == hwnd_, ListView_GetBkColor(hwnd_), ListView_GetImageList(hwnd_, LVSIL_SMALL)};
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPOSTPAINT:
        DrawItemIcon(draw.nmcd.hdc, draw.nmcd.dwItemSpec);
        break;
    }
    return CDRF_DODEFAULT;
}

// Where and how the control would draw the icon itself. A selected item of the focused
// list gets the image list's selected look; every other icon is copied from the strip.
void FileList::DrawItemIcon(HDC dc, size_t index) {
    if (index >= entries_.size()) return;
    RECT place;
    if (!ListView_GetItemRect(hwnd_, static_cast<int>(index), &place, LVIR_ICON)) return;
    const int icon = IconOf(index);
    const bool selectedLook =
        paint_.focused && (ListView_GetItemState(hwnd_, static_cast<int>(index), LVIS_SELECTED) & LVIS_SELECTED);
    if (!selectedLook && iconStrip_.Draw(paint_.images, icon, paint_.background, dc, place.left, place.top)) return;
    ImageList_DrawEx(paint_.images, icon, dc, place.left, place.top, 0, 0, paint_.background, CLR_DEFAULT,
                     selectedLook ? ILD_SELECTED : ILD_NORMAL);
}

// The system image list's index of the entry's small icon, looked up once.
int FileList::IconOf(size_t index) {
    Entry& entry = entries_[index];
    if (entry.icon >= 0) return entry.icon;
    if (entry.pidl) {
        const UniquePidl item = CombinePidl(folder_.get(), entry.pidl.get());
        entry.icon = item ? SmallIconIndex(item.get(), false) : 0;
    } else {
        SHFILEINFOW file{};
        const DWORD_PTR found = ::SHGetFileInfoW(JoinPath(folderPath_, entry.name).c_str(), 0, &file, sizeof file,
                                                 SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
        entry.icon = found ? file.iIcon : 0;
    }
    return entry.icon;
}

void FileList::ReadFolder() {
    WaitCursor wait;
    ++folderReads_;
    const bool sameFolder = !folderPath_.empty() && folderPath_ == readPath_;
    std::vector<Entry> previous = std::exchange(entries_, {});
    readPath_ = folderPath_;
    if (!folderPath_.empty()) {
        ReadFileSystemFolder(folderPath_);
        if (sameFolder) KeepIcons(previous);
    } else if (folder_) {
        subfolders_.clear();
        ReadShellFolder();
    }
    if (sameFolder)
        ShowChangedEntries(FirstDifference(previous, entries_), previous.size());
    else
        ShowNewEntries();
}

bool FileList::ApplyChanges(const std::wstring& path, std::span<const EntryChange> changes) {
    if (!hwnd_ || path.empty() || path != readPath_ || path != folderPath_) return false;
    const size_t previousCount = entries_.size();
    // Each removal or insertion moves only the items after it.
    size_t firstChanged = SIZE_MAX;
    for (const EntryChange& change : changes) {
        firstChanged = std::min(firstChanged, RemoveEntry(change.name));
        if (const auto at = std::lower_bound(subfolders_.begin(), subfolders_.end(), change.name);
            at != subfolders_.end() && *at == change.name)
            subfolders_.erase(at);
    }
    for (const EntryChange& change : changes) {
        if (!change.now) continue;
        if (!change.now->folder) {
            firstChanged = std::min(firstChanged, InsertEntry(change.now->name));
            continue;
        }
        const auto at = std::lower_bound(subfolders_.begin(), subfolders_.end(), change.now->name);
        if (at == subfolders_.end() || *at != change.now->name) subfolders_.insert(at, change.now->name);
    }
    if (firstChanged != SIZE_MAX) ShowChangedEntries(firstChanged, previousCount);
    return true;
}

// The index the entry had, or SIZE_MAX when there was none of that name. Names equal in
// the shown order (differing in case only) sit together; the exact one is taken.
size_t FileList::RemoveEntry(const std::wstring& name) {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), name,
                               [](const Entry& entry, const std::wstring& n) { return ShownBefore(entry.name, n); });
    for (; at != entries_.end() && !ShownBefore(name, at->name); ++at) {
        if (at->name != name) continue;
        const size_t index = static_cast<size_t>(at - entries_.begin());
        entries_.erase(at);
        return index;
    }
    return SIZE_MAX;
}

// The index of the new entry, or SIZE_MAX when it was there already.
size_t FileList::InsertEntry(const std::wstring& name) {
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), name,
                                     [](const Entry& entry, const std::wstring& n) { return ShownBefore(entry.name, n); });
    for (auto same = at; same != entries_.end() && !ShownBefore(name, same->name); ++same)
        if (same->name == name) return SIZE_MAX;
    const size_t index = static_cast<size_t>(at - entries_.begin());
    entries_.insert(at, Entry{name, {}, -1});
    return index;
}

// Reading the same folder again keeps the icons already looked up: asking the shell for
// a file's icon is slow, and a folder being unpacked into is read again and again.
void FileList::KeepIcons(const std::vector<Entry>& previous) {
    std::unordered_map<std::wstring, int> knownIcons;
    for (const Entry& entry : previous)
        if (entry.icon >= 0) knownIcons.emplace(entry.name, entry.icon);
    for (Entry& entry : entries_) {
        if (const auto known = knownIcons.find(entry.name); known != knownIcons.end()) entry.icon = known->second;
    }
}

size_t FileList::FirstDifference(const std::vector<Entry>& before, const std::vector<Entry>& after) {
    const size_t common = std::min(before.size(), after.size());
    size_t index = 0;
    while (index < common && before[index].name == after[index].name) ++index;
    return index;
}

// Another folder: shown from its start with nothing selected. Nothing is inserted, so
// one change of the item count is all the control needs.
void FileList::ShowNewEntries() {
    ListView_SetItemState(hwnd_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemCountEx(hwnd_, static_cast<int>(entries_.size()), 0);
    if (!entries_.empty()) ListView_EnsureVisible(hwnd_, 0, FALSE);
    ::InvalidateRect(hwnd_, nullptr, TRUE);
}

// The same folder read again, most often while an archiver unpacks into it: only what
// changed is painted. The count is set with painting held off, since Wine's list view
// repaints its scroll bars on the spot several times over for each change of the count,
// which costs more than reading the folder.
void FileList::ShowChangedEntries(size_t firstChanged, size_t previousCount) {
    const ViewState before = CurrentViewState();
    {
        const RedrawLock lock(hwnd_);
        ListView_SetItemCountEx(hwnd_, static_cast<int>(entries_.size()), LVSICF_NOINVALIDATEALL);
    }
    const ViewState after = CurrentViewState();
    // Scrolled, scroll bars come or gone, or items gone from the end: all is repainted.
    if (after.style != before.style || after.columnWidth != before.columnWidth ||
        after.scrollPos[0] != before.scrollPos[0] || after.scrollPos[1] != before.scrollPos[1] ||
        entries_.size() < previousCount) {
        ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
        return;
    }
    // A longer list leaves the items in place. A scroll bar is drawn again only when its
    // thumb has moved or changed size: drawing one takes Wine several milliseconds, and
    // a long list's thumb often stays as it was.
    if (after.bars[0] != before.bars[0]) RedrawScrollBar(SB_HORZ);
    if (after.bars[1] != before.bars[1]) RedrawScrollBar(SB_VERT);
    InvalidateItemsFrom(firstChanged);
}

// Setting a bar's values again with redrawing asked for draws that bar alone, at once;
// the frame around it and the items stay as they are.
void FileList::RedrawScrollBar(int bar) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (::GetScrollInfo(hwnd_, bar, &info)) ::SetScrollInfo(hwnd_, bar, &info, TRUE);
}

bool FileList::ViewState::BarLook::operator==(const BarLook& other) const {
    return ::EqualRect(&bounds, &other.bounds) && thumbTop == other.thumbTop && thumbBottom == other.thumbBottom &&
           std::equal(std::begin(states), std::end(states), std::begin(other.states));
}

FileList::ViewState FileList::CurrentViewState() const {
    ViewState state;
    state.style = ::GetWindowLongPtrW(hwnd_, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL);
    state.columnWidth = ListView_GetColumnWidth(hwnd_, 0);
    const int bars[] = {SB_HORZ, SB_VERT};
    const LONG objects[] = {OBJID_HSCROLL, OBJID_VSCROLL};
    for (int i = 0; i < 2; ++i) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_POS;
        if (::GetScrollInfo(hwnd_, bars[i], &info)) state.scrollPos[i] = info.nPos;
        SCROLLBARINFO look{};
        look.cbSize = sizeof look;
        if (!::GetScrollBarInfo(hwnd_, objects[i], &look)) continue;
        ViewState::BarLook& bar = state.bars[i];
        bar.bounds = look.rcScrollBar;
        bar.thumbTop = look.xyThumbTop;
        bar.thumbBottom = look.xyThumbBottom;
        std::copy(std::begin(look.rgstate), std::end(look.rgstate), std::begin(bar.states));
    }
    return state;
}

// In list mode the items run down a column and on into the next, so an item's change
// moves every item after it: the rest of its column and all columns to its right.
void FileList::InvalidateItemsFrom(size_t firstChanged) {
    const size_t first = std::max(firstChanged, static_cast<size_t>(std::max(ListView_GetTopIndex(hwnd_), 0)));
    if (first >= entries_.size()) return;
    RECT item;
    if (!ListView_GetItemRect(hwnd_, static_cast<int>(first), &item, LVIR_BOUNDS)) {
        ::InvalidateRect(hwnd_, nullptr, TRUE);
        return;
    }
    RECT client;
    ::GetClientRect(hwnd_, &client);
    const LONG columnRight = item.left + ListView_GetColumnWidth(hwnd_, 0);
    const RECT restOfColumn{item.left, item.top, columnRight, client.bottom};
    const RECT columnsAfter{columnRight, client.top, client.right, client.bottom};
    ::InvalidateRect(hwnd_, &restOfColumn, TRUE);
    ::InvalidateRect(hwnd_, &columnsAfter, TRUE);
}

// Listed straight from the file system: the shell's enumeration asks for attributes and
// names item by item, which makes re-reading a folder of many files slow.
void FileList::ReadFileSystemFolder(const std::wstring& path) {
    FolderListing listing = ListFolder(path);
    for (std::wstring& name : listing.files) entries_.push_back({std::move(name), {}, -1});
    subfolders_ = std::move(listing.subfolders);
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return ShownBefore(a.name, b.name); });
}

void FileList::ReadShellFolder() {
    const ComPtr<IShellFolder> folder = BindFolder(desktop_.get(), folder_.get());
    if (!folder) return;
    for (ChildItem& child : EnumerateChildren(folder.get(), kEntryFlags, kEntryAttributes)) {
        if (IsFileToShow(child)) entries_.push_back({std::move(child.name), std::move(child.pidl), -1});
    }
}

}  // namespace tolvane::shellview
