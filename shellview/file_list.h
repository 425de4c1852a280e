#pragma once
// A shell file list on a plain list-view control: the files of one folder (no
// subfolders, hidden files included) with the shell's small icons and context menu.
// Linked to a FolderTree, it shows the folder selected there. COM must be initialised
// on the user-interface thread (see folder_tree.h); the parent forwards WM_NOTIFY from
// hwnd() to OnNotify.

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

#include "common/handles.h"
#include "shellview/context_menu.h"

namespace tolvane::shellview {

class FolderTree;

class FileList {
public:
    FileList();
    ~FileList();
    FileList(const FileList&) = delete;
    FileList& operator=(const FileList&) = delete;

    // Makes the list-view child at bounds (the parent's client coordinates).
    void Create(HWND parent, int controlId, const RECT& bounds);
    HWND hwnd() const { return hwnd_; }
    // The file-system path of the folder shown; "" when none or virtual.
    std::wstring Folder() const;
    // Takes the linked tree's selected folder now, reading it only when it differs from
    // the folder shown.
    void Reset();

    // Shows the entries of folder (an absolute ID list; nullptr shows nothing). Reads
    // only when it differs from the folder shown, or when force is set.
    void ShowFolder(LPCITEMIDLIST folder, bool force);

    std::function<void(WORD virtualKey)> onKeyDown;
    // When set, called instead of showing the shell's context menu (tests).
    std::function<void(LPCITEMIDLIST item, POINT screen)> onContextMenu;

    LRESULT OnNotify(const NMHDR& header);

private:
    friend class FolderTree;

    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnContextMenu(LPARAM position);
    void OnGetDispInfo(NMLVDISPINFOW& info);
    void ReadFolder();
    void ReadFileSystemFolder(const std::wstring& path);
    void ReadShellFolder();
    UniquePidl AbsoluteItem(size_t index) const;

    // One file shown. A file-system folder's entries carry only their names; their ID
    // lists are made when a context menu needs one.
    struct Entry {
        std::wstring name;
        UniquePidl pidl;  // relative to folder_; empty for file-system entries
        int icon = -1;    // the system image list's index, looked up when first drawn
    };

    HWND hwnd_ = nullptr;
    FolderTree* tree_ = nullptr;
    ComPtr<IShellFolder> desktop_;
    UniquePidl folder_;
    std::wstring folderPath_;     // folder_'s file-system path; "" for a virtual folder
    std::wstring readPath_;       // the file-system folder entries_ was read from
    std::vector<Entry> entries_;  // in the order of the items
    ShellContextMenu menu_;
};

}  // namespace tolvane::shellview
