#pragma once
// What the folder tree keeps for each of its items (private to the tree's own files).

#include <windows.h>
#include <commctrl.h>

#include <optional>
#include <string>
#include <vector>

#include "shellview/folder_tree.h"
#include "shellview/pidl.h"
#include "shellview/shell_items.h"

namespace tolvane::shellview {

inline constexpr SHCONTF kFolderFlags = SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN;
inline constexpr SFGAOF kFolderAttributes = SFGAO_HASSUBFOLDER | SFGAO_FOLDER | SFGAO_STREAM;

// Files the shell also browses as folders (zip and cab archives) are files here: the
// tree leaves them to the list.
inline bool IsFolderToShow(const ChildItem& child) { return (child.attributes & SFGAO_STREAM) == 0; }

struct FolderTree::Record {
    UniquePidl pidl;  // absolute
    // The shell takes long to name a folder, reading each folder on the way for a
    // localised name; the name of an ID list does not change, so it is asked once.
    const std::wstring& Path() const {
        if (!path) path = PathOfPidl(pidl.get());
        return *path;
    }
    mutable std::optional<std::wstring> path;  // "" for a virtual folder
    bool childrenRead = false;
    // For a file-system folder: its subfolders' names (sorted), as last read or told.
    std::vector<std::wstring> subfolderNames;
    // The child items in the shell's order, while childrenRead.
    std::vector<HTREEITEM> children;
};

}  // namespace tolvane::shellview
