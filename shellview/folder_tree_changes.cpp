// The folder tree bringing its selected folder up to date with the changes its watcher
// reports, name by name: a folder being unpacked into is never read in full at a change,
// so the cost of a change does not grow with what the folder already holds.
#include <algorithm>
#include <map>
#include <string_view>

#include "common/com.h"
#include "common/handles.h"
#include "common/paths.h"
#include "shellview/busy_scope.h"
#include "shellview/file_list.h"
#include "shellview/folder_tree.h"
#include "shellview/folder_tree_record.h"
#include "shellview/pidl.h"

namespace tolvane::shellview {

namespace {

// What each name changed is now. A name whose last change took it away is gone: under
// Wine, looking up a name that is not there reads the whole folder (the name could be
// there in another case), and an archiver's every file passes through a temporary name.
// A name that came is looked up on its own, which Wine does with one stat: for its
// spelling and whether it is a folder (and in case it has gone again since).
// Nothing when a name cannot be looked up on its own (it holds a wildcard).
std::optional<std::vector<EntryChange>> LookUpChanges(const std::wstring& folder, const std::vector<NameChange>& names) {
    std::map<std::wstring_view, bool> last;
    for (const NameChange& change : names) last.insert_or_assign(change.name, change.there);
    std::vector<EntryChange> changes;
    for (const auto& [name, there] : last) {
        if (name.empty() || name.find_first_of(L"*?\\") != std::wstring_view::npos) return std::nullopt;
        EntryChange change{std::wstring(name), std::nullopt};
        WIN32_FIND_DATAW found;
        const FindHandle find(there ? ::FindFirstFileExW(JoinPath(folder, name).c_str(), FindExInfoBasic, &found,
                                                         FindExSearchNameMatch, nullptr, 0)
                                    : INVALID_HANDLE_VALUE);
        if (find)
            change.now = EntryChange::Now{found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
        changes.push_back(std::move(change));
    }
    return changes;
}

}  // namespace

void FolderTree::ApplyChanges(const std::vector<NameChange>& names) {
    const HTREEITEM item = TreeView_GetSelection(hwnd_);
    Record* record = RecordOf(item);
    if (!record) return;
    const std::wstring path = record->Path();
    std::optional<std::vector<EntryChange>> changes;
    if (!path.empty()) changes = LookUpChanges(path, names);
    if (!changes) {
        RefreshSelected();
        return;
    }
    WaitCursor wait;
    // The list not yet showing the folder (it waits for the selection to settle) reads it
    // now, as for any change.
    if (list_ && !list_->ApplyChanges(path, *changes)) FeedList(true);
    ApplySubfolderChanges(item, *record, *changes);
    // A folder can only be deleted when empty; while the watch holds it open, Wine puts
    // its deletion off until the watch lets go. So a folder that has just been emptied is
    // let go of and looked at afresh, which costs little with nothing in it.
    const bool somethingGone = std::any_of(changes->begin(), changes->end(), [](const EntryChange& c) { return !c.now; });
    const bool listEmpty = !list_ || ListView_GetItemCount(list_->hwnd()) == 0;
    if (somethingGone && listEmpty && record->subfolderNames.empty()) RefreshSelected();
}

// Subfolders added are inserted where the shell's order puts them; a subfolder gone has
// the children read anew (that only happens when something deletes folders, never while
// an archiver unpacks).
void FolderTree::ApplySubfolderChanges(HTREEITEM item, Record& record, const std::vector<EntryChange>& changes) {
    std::vector<std::wstring>& known = record.subfolderNames;
    bool subfolderGone = false;
    std::vector<std::wstring> added;
    for (const EntryChange& change : changes) {
        const bool isFolder = change.now && change.now->folder;
        if (const auto at = std::lower_bound(known.begin(), known.end(), change.name);
            at != known.end() && *at == change.name && !(isFolder && change.now->name == change.name)) {
            known.erase(at);
            subfolderGone = true;
        }
        if (!record.childrenRead && !change.now) subfolderGone = true;  // it may have been one
        if (!isFolder) continue;
        if (const auto at = std::lower_bound(known.begin(), known.end(), change.now->name);
            at == known.end() || *at != change.now->name) {
            known.insert(at, change.now->name);
            added.push_back(change.now->name);
        }
    }
    if (!subfolderGone && added.empty()) return;
    if (subfolderGone || !record.childrenRead) {
        ReadChildren(item);
        return;
    }
    InsertChildren(item, record, added);
}

// Each by a search over the children in order: the folder's other children are not
// looked at one by one.
void FolderTree::InsertChildren(HTREEITEM item, Record& record, const std::vector<std::wstring>& names) {
    const ComPtr<IShellFolder> folder = BindFolder(desktop_.get(), record.pidl.get());
    if (!folder) {
        ReadChildren(item);
        return;
    }
    for (const std::wstring& name : names) {
        ChildItem child = ParseChild(folder.get(), name, kFolderAttributes);
        if (!child.pidl || !IsFolderToShow(child)) continue;
        auto order = [&](HTREEITEM shown) {
            const Record* other = RecordOf(shown);
            return other ? CompareChildren(folder.get(), LastId(other->pidl.get()), child.pidl.get()) : -1;
        };
        const auto at = std::partition_point(record.children.begin(), record.children.end(),
                                             [&](HTREEITEM shown) { return order(shown) < 0; });
        if (at != record.children.end() && order(*at) == 0) continue;
        UniquePidl absolute = CombinePidl(record.pidl.get(), child.pidl.get());
        if (!absolute) continue;
        const HTREEITEM after = at == record.children.begin() ? TVI_FIRST : *(at - 1);
        const bool hasChildren = (child.attributes & SFGAO_HASSUBFOLDER) != 0;
        if (const HTREEITEM inserted = InsertItem(item, after, std::move(absolute), child.name, hasChildren))
            record.children.insert(at, inserted);
    }
    ShowButton(item, !record.children.empty());
}

}  // namespace tolvane::shellview
