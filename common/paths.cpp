/*
 * Splits paths by text alone and asks the file system only in the three existence checks. The name
 * and extension functions rest on two index helpers, so a change to the separators or the dot rule
 * reaches them all.
 */
#include "common/paths.h"

#include <windows.h>

namespace tolvane {
namespace {

// Index just past the last backslash or colon, or 0.
size_t FileNameStart(std::wstring_view path) {
    // The colon counts too, so "C:a.txt" gives 2 and the name "a.txt".
    const size_t sep = path.find_last_of(L"\\:");
    return sep == std::wstring_view::npos ? 0 : sep + 1;
}

// Index of the extension's dot, or npos when the file name has none.
size_t ExtensionStart(std::wstring_view path) {
    const size_t dot = path.rfind(L'.');
    // A dot before the file name belongs to a folder: in "C:\a.b\c" the dot is at 4 and the name
    // starts at 7, so there is no extension.
    if (dot == std::wstring_view::npos || dot < FileNameStart(path)) return std::wstring_view::npos;
    return dot;
}

DWORD AttributesOf(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }

}  // namespace

std::wstring JoinPath(std::wstring_view folder, std::wstring_view name) {
    std::wstring joined(folder);
    joined += L'\\';
    joined += name;
    return joined;
}

std::wstring FileNameOf(std::wstring_view path) { return std::wstring(path.substr(FileNameStart(path))); }

std::wstring ExtensionOf(std::wstring_view path) {
    const size_t dot = ExtensionStart(path);
    return dot == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(dot));
}

std::wstring ChangeExtension(std::wstring_view path, std::wstring_view ext) {
    // npos is the largest size_t, so without an extension min picks path.size() and the whole path
    // is kept.
    std::wstring changed(path.substr(0, std::min(ExtensionStart(path), path.size())));
    changed += ext;
    return changed;
}

std::wstring RemoveExtension(std::wstring_view path) { return ChangeExtension(path, L""); }

std::wstring UpperAscii(std::wstring_view text) {
    std::wstring upper(text);
    for (wchar_t& c : upper) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return upper;
}

// Any failure to read the attributes counts as not existing.
bool FileOrDirExists(const std::wstring& path) { return AttributesOf(path) != INVALID_FILE_ATTRIBUTES; }

bool FileExists(const std::wstring& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirExists(const std::wstring& path) {
    const DWORD attributes = AttributesOf(path);
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so without the first
    // test a missing path would pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace tolvane
