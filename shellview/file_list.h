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
#include <span>
#include <string>
#include <vector>

#include "common/com.h"
#include "common/window_hook.h"
#include "shellview/context_menu.h"
#include "shellview/icon_strip.h"
#include "shellview/pidl.h"
#include "shellview/shell_items.h"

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
    // Icons of the size they have at dpi (96 until told).
    void SetDpi(UINT dpi);
    // The file-system path of the folder shown; "" when none or virtual.
    std::wstring Folder() const;
    // The subfolder names (sorted) met while path was last read, when it is the
    // file-system folder shown; nullptr otherwise.
    const std::vector<std::wstring>* SubfoldersRead(const std::wstring& path) const;
    // Takes the linked tree's selected folder now, reading it only when it differs from
    // the folder shown.
    void Reset();

    // Shows the entries of folder (an absolute ID list; nullptr shows nothing). Reads
    // only when it differs from the folder shown, or when force is set.
    void ShowFolder(LPCITEMIDLIST folder, bool force);
    // Brings the entries read from the file-system folder path up to date with the
    // changes looked up there, without reading the folder. False (and nothing done) when
    // path is not the folder last read.
    bool ApplyChanges(const std::wstring& path, std::span<const EntryChange> changes);
    // How many times a folder has been read in full (listed or enumerated) since the
    // list was made.
    size_t FolderReads() const { return folderReads_; }

    std::function<void(WORD virtualKey)> onKeyDown;
    // When set, called instead of showing the shell's context menu (tests).
    std::function<void(LPCITEMIDLIST item, POINT screen)> onContextMenu;

    LRESULT OnNotify(const NMHDR& header);

private:
    friend class FolderTree;

    static LRESULT HookProc(void* self, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnContextMenu(LPARAM position);
    void OnGetDispInfo(NMLVDISPINFOW& info);
    LRESULT OnCustomDraw(const NMLVCUSTOMDRAW& draw);
    void DrawItemIcon(HDC dc, size_t index);
    int IconOf(size_t index);
    void ReadFolder();
    void ReadFileSystemFolder(const std::wstring& path);
    void ReadShellFolder();
    size_t RemoveEntry(const std::wstring& name);
    size_t InsertEntry(const std::wstring& name);
    UniquePidl AbsoluteItem(size_t index) const;

    // One file shown. A file-system folder's entries carry only their names; their ID
    // lists are made when a context menu needs one.
    struct Entry {
        std::wstring name;
        UniquePidl pidl;  // relative to folder_; empty for file-system entries
        int icon = -1;    // the system image list's index, looked up when first drawn
    };

    // What decides where the items stand on the screen, and how the scroll bars look.
    struct ViewState {
        // A scroll bar drawn with the same look shows the same pixels.
        struct BarLook {
            RECT bounds{};
            int thumbTop = 0, thumbBottom = 0;
            DWORD states[CCHILDREN_SCROLLBAR + 1] = {};
            bool operator==(const BarLook& other) const;
        };
        LONG_PTR style = 0;  // the scroll-bar bits
        int columnWidth = 0;
        int scrollPos[2] = {};
        BarLook bars[2];
    };
    ViewState CurrentViewState() const;
    static size_t FirstDifference(const std::vector<Entry>& before, const std::vector<Entry>& after);
    void KeepIcons(const std::vector<Entry>& previous);
    void ShowNewEntries();
    void ShowChangedEntries(size_t firstChanged, size_t previousCount);
    void InvalidateItemsFrom(size_t firstChanged);
    void RedrawScrollBar(int bar);

    HWND hwnd_ = nullptr;
    FolderTree* tree_ = nullptr;
    ComPtr<IShellFolder> desktop_;
    UniquePidl folder_;
    std::wstring folderPath_;     // folder_'s file-system path; "" for a virtual folder
    std::wstring readPath_;       // the file-system folder entries_ was read from
    std::vector<Entry> entries_;  // in the order of the items
    std::vector<std::wstring> subfolders_;  // met in readPath_, sorted
    size_t folderReads_ = 0;
    ShellContextMenu menu_;
    IconStrip iconStrip_;
    struct PaintState {
        bool focused = false;
        COLORREF background = CLR_NONE;
        HIMAGELIST images = nullptr;
    } paint_;  // taken when a painting starts
    WindowHook hook_;
};

}  // namespace tolvane::shellview
