#pragma once
// A shell folder tree on a plain tree-view control: the shell's namespace from the
// desktop down, children read when an item expands, the selected folder watched for
// changes, and a linked file list that follows the selection.
//
// The controls use the shell's COM objects: the caller initialises COM
// (apartment-threaded) on the user-interface thread before Create and keeps it until the
// windows are gone. The parent forwards WM_NOTIFY from hwnd() to OnNotify; the control
// handles its keys, timers, context menu and watcher messages itself.

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/com.h"
#include "common/window_hook.h"
#include "shellview/context_menu.h"
#include "shellview/folder_watcher.h"
#include "shellview/pidl.h"
#include "shellview/shell_items.h"

namespace tolvane::shellview {

class FileList;

class FolderTree {
public:
    FolderTree();
    ~FolderTree();
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    // Makes the tree-view child at bounds (the parent's client coordinates), adds the
    // desktop and expands it; selects the folder given to SetDirectory before, if any.
    void Create(HWND parent, int controlId, const RECT& bounds);
    HWND hwnd() const { return hwnd_; }
    void LinkList(FileList* list);
    // Indents and icons as they are at dpi (96 until told).
    void SetDpi(UINT dpi);

    // The selected item's file-system path; "" when nothing is selected, the item is
    // virtual, or there is no window.
    std::wstring Directory() const;
    // Selects the folder of path; a path naming no existing folder leaves no selection.
    // Before Create the folder is selected when the window is made.
    void SetDirectory(const std::wstring& path);
    std::optional<std::wstring> SelectedCaption() const;
    // Rebuilds the tree, selects the same folder again (or its deepest existing
    // ancestor) and has the linked list read it anew.
    void Reset();

    // The selected item's absolute ID list; nullptr when nothing is selected.
    LPCITEMIDLIST SelectedItem() const;
    // True while the selected folder has a watcher thread.
    bool Watching() const { return watcher_.running(); }
    // How many times an item's children have been read in full from the shell since the
    // tree was made.
    size_t ChildReads() const { return childReads_; }

    std::function<void(WORD virtualKey)> onKeyDown;
    // When set, called instead of showing the shell's context menu (tests).
    std::function<void(LPCITEMIDLIST item, POINT screen)> onContextMenu;

    LRESULT OnNotify(const NMHDR& header);

private:
    friend class FileList;
    struct Record;

    static LRESULT HookProc(void* self, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnContextMenu(LPARAM position);
    void OnFolderChanged(WPARAM token);
    void ApplyChanges(const std::vector<NameChange>& names);
    void ApplySubfolderChanges(HTREEITEM item, Record& record, const std::vector<EntryChange>& changes);
    void InsertChildren(HTREEITEM item, Record& record, const std::vector<std::wstring>& names);
    void RefreshSelected();
    std::vector<std::wstring> CurrentSubfolders(const std::wstring& path) const;
    void OnReadDelayElapsed();
    void OnDestroy();

    void OnSelectionChanged();
    void OnItemExpanding(HTREEITEM item);
    void OnGetDispInfo(NMTVDISPINFOW& info) const;

    Record* RecordOf(HTREEITEM item) const;
    HTREEITEM InsertItem(HTREEITEM parent, HTREEITEM after, UniquePidl pidl, const std::wstring& text, bool hasChildren);
    void InsertRoot();
    void EnsureChildren(HTREEITEM item);
    void ReadChildren(HTREEITEM item);
    HTREEITEM FindChild(HTREEITEM parent, IShellFolder* folder, LPCITEMIDLIST childId) const;
    HTREEITEM WalkTo(LPCITEMIDLIST target, bool deepestWhenMissing);
    void FreeRecords(HTREEITEM first);
    void ShowButton(HTREEITEM item, bool hasChildren);

    void RestartWatcher();
    void FeedList(bool force);

    HWND hwnd_ = nullptr;
    FileList* list_ = nullptr;
    ComPtr<IShellFolder> desktop_;
    std::optional<std::wstring> pendingDirectory_;
    FolderWatcher watcher_;
    WPARAM watchToken_ = 0;
    bool listFed_ = false;
    bool quiet_ = false;  // selection changes made by the tree's own rebuilding
    size_t childReads_ = 0;
    ShellContextMenu menu_;
    WindowHook hook_;
};

}  // namespace tolvane::shellview
