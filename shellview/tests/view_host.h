#pragma once
// Test fixtures for the shell views: a top-level host window that forwards WM_NOTIFY
// like the program's main window, and readers of the controls.

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "shellview/file_list.h"
#include "shellview/folder_tree.h"
#include "tests/support/gui_support.h"

namespace tolvane::shellview::testing {

class HostWindow {
public:
    HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    ~HostWindow();

    HWND hwnd() const { return hwnd_; }
    // Forwards the view's notifications to it, as the main window does.
    void Forward(FolderTree& tree) { trees_.push_back(&tree); }
    void Forward(FileList& list) { lists_.push_back(&list); }
    void Destroy();

    // Room for one view at a time, side by side: column 0 or 1, tree above list.
    static RECT TreeBounds(int column);
    static RECT ListBounds(int column);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnNotify(const NMHDR& header);

    HWND hwnd_ = nullptr;
    std::vector<FolderTree*> trees_;
    std::vector<FileList*> lists_;
};

using tolvane::testing::PumpPending;
using tolvane::testing::PumpUntil;

std::vector<std::wstring> ListNames(const FileList& list);
std::vector<std::wstring> ChildCaptions(HWND tree, HTREEITEM parent);
HTREEITEM FindChild(HWND tree, HTREEITEM parent, const std::wstring& caption);
std::wstring Caption(HWND tree, HTREEITEM item);
bool IsExpanded(HWND tree, HTREEITEM item);
// Searches the items read so far, depth first.
HTREEITEM FindLoaded(HWND tree, HTREEITEM first, const std::wstring& caption);

// The shell's display name of a special folder (CSIDL_...).
std::wstring SpecialFolderName(int folder);

bool Contains(const std::vector<std::wstring>& names, const std::wstring& name);

}  // namespace tolvane::shellview::testing
