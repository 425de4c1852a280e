#pragma once
// Small helpers over the shell namespace: item ID lists, folders, names and icons.
// The caller has COM initialised (apartment-threaded) on this thread.

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

#include "common/com.h"
#include "shellview/pidl.h"

namespace tolvane::shellview {

ComPtr<IShellFolder> DesktopFolder();

// The desktop's own ID list: the empty list.
UniquePidl DesktopPidl();
UniquePidl ClonePidl(LPCITEMIDLIST pidl);
UniquePidl CombinePidl(LPCITEMIDLIST parent, LPCITEMIDLIST child);
// The first count IDs of pidl, as a list of its own.
UniquePidl PidlPrefix(LPCITEMIDLIST pidl, size_t count);
size_t PidlLength(LPCITEMIDLIST pidl);
// The last ID of a non-empty list (the list itself when it is empty).
LPCITEMIDLIST LastId(LPCITEMIDLIST pidl);

// The desktop's parse of a path; empty when the shell knows no such item.
UniquePidl ParsePath(IShellFolder* desktop, const std::wstring& path);
// The item's file-system path; "" when it has none (a virtual item).
std::wstring PathOfPidl(LPCITEMIDLIST pidl);
// The folder an absolute ID list names; the desktop itself for the empty list.
ComPtr<IShellFolder> BindFolder(IShellFolder* desktop, LPCITEMIDLIST pidl);

// Order of two children of folder as the shell sorts them (<0, 0, >0).
int CompareChildren(IShellFolder* folder, LPCITEMIDLIST a, LPCITEMIDLIST b);
// Same item: both empty, or both naming the same shell item.
bool SameItem(IShellFolder* desktop, LPCITEMIDLIST a, LPCITEMIDLIST b);

std::wstring DisplayName(IShellFolder* folder, LPCITEMIDLIST child, SHGDNF flags);
int SmallIconIndex(LPCITEMIDLIST absolute, bool open);
// The system's image list of small icons; shared, never to be destroyed.
HIMAGELIST SystemSmallImages();
// The shell's image list of the small icon size at dpi, or else of the largest size below
// it (of the smallest, when all are larger), so that an icon never overflows its row. The
// small one is sized for the system's DPI; a window on a monitor of another DPI takes
// another. The lists share their indexes (SmallIconIndex serves any). Shared, never to be
// destroyed.
HIMAGELIST SystemImagesForDpi(UINT dpi);

bool FolderExists(const std::wstring& path);
// What a file-system folder holds, read straight from the file system (no shell folder
// needed): its files in the order found, and its subfolders sorted ("." and ".." left out).
struct FolderListing {
    std::vector<std::wstring> files;
    std::vector<std::wstring> subfolders;
};
FolderListing ListFolder(const std::wstring& path);

struct ChildItem {
    UniquePidl pidl;  // relative to the enumerated folder
    SFGAOF attributes = 0;
    std::wstring name;
};

// A name reported changed in a file-system folder, and what the folder holds under it
// now: the entry's name as the file system spells it (the case may differ from the name
// reported) and whether it is a folder; nothing when the name is gone.
struct EntryChange {
    struct Now {
        std::wstring name;
        bool folder = false;
    };
    std::wstring name;
    std::optional<Now> now;
};

// The child of folder that the parsing name (a file-system name) stands for, with the
// asked attributes and its display name; an empty ID list when the shell knows no such
// child.
ChildItem ParseChild(IShellFolder* folder, const std::wstring& name, SFGAOF wanted);

// The folder's children as EnumObjects gives them for flags, with the asked attributes
// and the display names, in the shell's order. Empty when the folder cannot be listed.
std::vector<ChildItem> EnumerateChildren(IShellFolder* folder, SHCONTF flags, SFGAOF wanted);

}  // namespace tolvane::shellview
