#include "shellview/shell_items.h"

#include <commoncontrols.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "common/dpi.h"
#include "common/paths.h"

namespace tolvane::shellview {

ComPtr<IShellFolder> DesktopFolder() {
    ComPtr<IShellFolder> desktop;
    if (FAILED(::SHGetDesktopFolder(desktop.put()))) desktop.reset();
    return desktop;
}

UniquePidl DesktopPidl() {
    auto* list = static_cast<LPITEMIDLIST>(::CoTaskMemAlloc(sizeof(USHORT)));
    if (list) list->mkid.cb = 0;
    return UniquePidl(list);
}

UniquePidl ClonePidl(LPCITEMIDLIST pidl) { return UniquePidl(pidl ? ::ILClone(pidl) : nullptr); }

UniquePidl CombinePidl(LPCITEMIDLIST parent, LPCITEMIDLIST child) { return UniquePidl(::ILCombine(parent, child)); }

// cb counts the whole record, its own two bytes included, so adding it lands on the next one. The
// terminator's size of 0 would not move at all, so callers test for it before stepping.
static LPCITEMIDLIST NextId(LPCITEMIDLIST pidl) {
    return reinterpret_cast<LPCITEMIDLIST>(reinterpret_cast<const BYTE*>(pidl) + pidl->mkid.cb);
}

size_t PidlLength(LPCITEMIDLIST pidl) {
    size_t count = 0;
    for (; pidl && pidl->mkid.cb != 0; pidl = NextId(pidl)) ++count;
    return count;
}

// Sums the sizes of the wanted IDs, copies them in one block and adds a terminator: with IDs of 20
// and 30 bytes and a count of 1, 20 bytes are copied into a block of 22. A count past the end
// gives the whole list, and 0 gives the empty one. pidl must not be null.
UniquePidl PidlPrefix(LPCITEMIDLIST pidl, size_t count) {
    size_t bytes = 0;
    LPCITEMIDLIST id = pidl;
    for (size_t i = 0; i < count && id->mkid.cb != 0; ++i, id = NextId(id)) bytes += id->mkid.cb;
    auto* list = static_cast<BYTE*>(::CoTaskMemAlloc(bytes + sizeof(USHORT)));
    if (!list) return UniquePidl();
    std::memcpy(list, pidl, bytes);
    std::memset(list + bytes, 0, sizeof(USHORT));
    return UniquePidl(reinterpret_cast<LPITEMIDLIST>(list));
}

// Returns a pointer into the caller's list, valid only as long as that list is.
LPCITEMIDLIST LastId(LPCITEMIDLIST pidl) {
    LPCITEMIDLIST last = pidl;
    for (LPCITEMIDLIST id = pidl; id->mkid.cb != 0; id = NextId(id)) last = id;
    return last;
}

UniquePidl ParsePath(IShellFolder* desktop, const std::wstring& path) {
    if (!desktop || path.empty()) return UniquePidl();
    // ParseDisplayName takes a writable string.
    std::wstring name = path;
    LPITEMIDLIST pidl = nullptr;
    if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &pidl, nullptr))) return UniquePidl();
    return UniquePidl(pidl);
}

std::wstring PathOfPidl(LPCITEMIDLIST pidl) {
    if (!pidl) return std::wstring();
    wchar_t path[MAX_PATH];
    if (!::SHGetPathFromIDListW(pidl, path)) return std::wstring();
    return path;
}

ComPtr<IShellFolder> BindFolder(IShellFolder* desktop, LPCITEMIDLIST pidl) {
    ComPtr<IShellFolder> folder;
    if (!desktop || !pidl) return folder;
    if (pidl->mkid.cb == 0) {
        // The result releases a reference of its own, apart from the one the caller holds on
        // desktop.
        desktop->AddRef();
        folder.reset(desktop);
    } else if (FAILED(desktop->BindToObject(pidl, nullptr, IID_IShellFolder, reinterpret_cast<void**>(folder.put())))) {
        folder.reset();
    }
    return folder;
}

int CompareChildren(IShellFolder* folder, LPCITEMIDLIST a, LPCITEMIDLIST b) {
    const HRESULT hr = folder->CompareIDs(0, a, b);
    // The order is the signed short in the result's code; a failure sorts as equal.
    if (FAILED(hr)) return 0;
    // The cast brings back the sign: a code of 0xFFFF is 65535 as an unsigned number but -1 as a
    // short.
    return static_cast<short>(HRESULT_CODE(hr));
}

bool SameItem(IShellFolder* desktop, LPCITEMIDLIST a, LPCITEMIDLIST b) {
    if (!a || !b) return a == b;
    if (PidlLength(a) != PidlLength(b)) return false;
    // The lengths are equal here, so b is empty as well and the shell need not be asked.
    if (a->mkid.cb == 0) return true;
    const HRESULT hr = desktop->CompareIDs(0, a, b);
    return SUCCEEDED(hr) && static_cast<short>(HRESULT_CODE(hr)) == 0;
}

std::wstring DisplayName(IShellFolder* folder, LPCITEMIDLIST child, SHGDNF flags) {
    STRRET name{};
    if (FAILED(folder->GetDisplayNameOf(child, flags, &name))) return std::wstring();
    wchar_t text[MAX_PATH];
    if (FAILED(::StrRetToBufW(&name, child, text, MAX_PATH))) return std::wstring();
    return text;
}

int SmallIconIndex(LPCITEMIDLIST absolute, bool open) {
    SHFILEINFOW info{};
    UINT flags = SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON;
    if (open) flags |= SHGFI_OPENICON;
    // With SHGFI_PIDL the first argument is read as an ID list, hence the cast.
    if (!::SHGetFileInfoW(reinterpret_cast<LPCWSTR>(absolute), 0, &info, sizeof info, flags)) return 0;
    return info.iIcon;
}

HIMAGELIST SystemSmallImages() {
    SHFILEINFOW info{};
    auto desktop = DesktopPidl();
    // With SHGFI_SYSICONINDEX the call returns the image list itself; the desktop only serves as
    // an item to ask about.
    return reinterpret_cast<HIMAGELIST>(::SHGetFileInfoW(reinterpret_cast<LPCWSTR>(desktop.get()), 0, &info,
                                                         sizeof info, SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
}

HIMAGELIST SystemImagesForDpi(UINT dpi) {
    const int wanted = SystemMetricForDpi(SM_CXSMICON, dpi);
    HIMAGELIST best = nullptr;
    int bestSize = 0;
    for (const int kind : {SHIL_SMALL, SHIL_LARGE, SHIL_EXTRALARGE}) {
        // The shell keeps its lists as long as the process runs; the reference taken here
        // is given back at once.
        ComPtr<IImageList> list;
        if (FAILED(::SHGetImageList(kind, __uuidof(IImageList), reinterpret_cast<void**>(list.put()))))
            continue;
        const auto images = reinterpret_cast<HIMAGELIST>(list.get());
        int size = 0, height = 0;
        if (!ImageList_GetIconSize(images, &size, &height)) continue;
        const bool fits = size <= wanted, bestFits = best && bestSize <= wanted;
        if (!best || (fits && (!bestFits || size > bestSize)) || (!fits && !bestFits && size < bestSize)) {
            best = images;
            bestSize = size;
        }
    }
    return best ? best : SystemSmallImages();
}

bool FolderExists(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FolderListing ListFolder(const std::wstring& path) {
    FolderListing listing;
    WIN32_FIND_DATAW found;
    const FindHandle find(::FindFirstFileExW(JoinPath(path, L"*").c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) return listing;
    do {
        // A view into found, which the next FindNextFileW overwrites; emplace_back makes the
        // string that lasts.
        const std::wstring_view name = found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            listing.files.emplace_back(name);
        else if (name != L"." && name != L"..")
            listing.subfolders.emplace_back(name);
    } while (::FindNextFileW(find.get(), &found));
    // Compares code units, so capitals come before small letters: B sorts ahead of a.
    std::sort(listing.subfolders.begin(), listing.subfolders.end());
    return listing;
}

ChildItem ParseChild(IShellFolder* folder, const std::wstring& name, SFGAOF wanted) {
    ChildItem item;
    if (!folder) return item;
    // ParseDisplayName takes a writable string.
    std::wstring text = name;
    LPITEMIDLIST child = nullptr;
    if (FAILED(folder->ParseDisplayName(nullptr, nullptr, text.data(), nullptr, &child, nullptr)) || !child)
        return item;
    item.pidl = UniquePidl(child);
    // In and out: the attributes asked about go in, and the call replaces them with those the item
    // has.
    item.attributes = wanted;
    LPCITEMIDLIST ids[] = {child};
    if (FAILED(folder->GetAttributesOf(1, ids, &item.attributes))) item.attributes = 0;
    item.name = DisplayName(folder, child, SHGDN_INFOLDER);
    return item;
}

std::vector<ChildItem> EnumerateChildren(IShellFolder* folder, SHCONTF flags, SFGAOF wanted) {
    std::vector<ChildItem> children;
    if (!folder) return children;
    ComPtr<IEnumIDList> items;
    // No owner window: an unready drive fails quietly instead of asking for a disk.
    // S_FALSE (or a success with no enumerator) means there is nothing to list.
    if (folder->EnumObjects(nullptr, flags, items.put()) != S_OK || !items) return children;
    for (;;) {
        LPITEMIDLIST child = nullptr;
        ULONG fetched = 0;
        if (items->Next(1, &child, &fetched) != S_OK || fetched != 1) break;
        ChildItem item;
        // The item owns the ID list from here on; child remains a plain pointer to it for the
        // calls below.
        item.pidl = UniquePidl(child);
        item.attributes = wanted;
        LPCITEMIDLIST ids[] = {child};
        if (FAILED(folder->GetAttributesOf(1, ids, &item.attributes))) item.attributes = 0;
        item.name = DisplayName(folder, child, SHGDN_INFOLDER);
        children.push_back(std::move(item));
    }
    // A merge sort: it stays in bounds even if a shell folder's order is not consistent.
    std::stable_sort(children.begin(), children.end(), [folder](const ChildItem& a, const ChildItem& b) {
        return CompareChildren(folder, a.pidl.get(), b.pidl.get()) < 0;
    });
    return children;
}

}  // namespace tolvane::shellview
