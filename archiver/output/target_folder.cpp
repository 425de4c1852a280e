/*
 * Turns relative paths into absolute ones inside one root and creates the folders on the way.
 * Resolve normalises first and compares afterwards, so ".." parts are already worked out when the
 * prefix is checked; MakeFolders passes each new part through it. The root is kept without a
 * trailing backslash unless it is as short as "C:\", so the methods add a separator where it lacks
 * one.
 */
#include "archiver/output/target_folder.h"

#include <windows.h>

#include <vector>

#include "archiver/base/unpack_error.h"

namespace tolvane::archiver::output {
namespace {

constexpr wchar_t kLongPrefix[] = L"\\\\?\\";

// On success the length excludes the closing NUL; when the buffer is too small it is the size
// needed, NUL included. Hence only a length below the buffer's size is a result.
std::wstring FullPath(const std::wstring& path) {
    std::vector<wchar_t> buffer(path.size() + MAX_PATH + 1);
    for (;;) {
        const DWORD length =
            ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) throw SystemFailure(FailureKind::FullPath, ::GetLastError());
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(length + 1);
    }
}

// The size check also keeps the comparison, which reads prefix.size() characters of both, within
// text.
bool StartsWithIgnoringCase(const std::wstring& text, const std::wstring& prefix) {
    if (text.size() < prefix.size()) return false;
    return ::CompareStringOrdinal(text.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                  static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

// "C:\out\a" becomes "\\?\C:\out\a" and "\\server\share\a" becomes "\\?\UNC\server\share\a". The
// long prefix is tested first because it too starts with two backslashes. Windows no longer
// normalises a path in this form, so it must be given a full one.
std::wstring WithLongPrefix(const std::wstring& full) {
    if (full.rfind(kLongPrefix, 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return std::wstring(kLongPrefix) + L"UNC\\" + full.substr(2);
    return kLongPrefix + full;
}

}  // namespace

// "C:\out\" becomes "C:\out", but "C:\" keeps its backslash: "C:" alone means the current folder
// of that drive.
TargetFolder::TargetFolder(const std::wstring& root) : root_(FullPath(root)) {
    while (root_.size() > 3 && root_.back() == L'\\') root_.pop_back();
}

std::wstring TargetFolder::Resolve(const std::wstring& relative) const {
    const std::wstring rootWithSeparator = root_.back() == L'\\' ? root_ : root_ + L'\\';
    const std::wstring full = FullPath(rootWithSeparator + relative);
    // With root "C:\out", "..\out2\a" becomes "C:\out2\a" and fails the prefix "C:\out\". The size
    // test refuses the root itself, as an empty relative path would give.
    if (full.size() <= rootWithSeparator.size() || !StartsWithIgnoringCase(full, rootWithSeparator))
        throw UnpackError(FailureKind::PathLeavesTarget);
    return WithLongPrefix(full);
}

// Works from the outermost folder inwards: "a\b\c" makes "a", then "a\b", and "a\b\c" only with
// includeLast.
void TargetFolder::MakeFolders(const std::wstring& relative, bool includeLast) {
    size_t end = 0;
    for (;;) {
        end = relative.find(L'\\', end);
        if (end == std::wstring::npos && !includeLast) return;
        const std::wstring part = relative.substr(0, end);
        if (!madeFolders_.contains(part)) {
            const std::wstring path = Resolve(part);
            if (!::CreateDirectoryW(path.c_str(), nullptr)) {
                // Taken before the attribute query, which may overwrite the last error.
                const DWORD error = ::GetLastError();
                const DWORD attributes = ::GetFileAttributesW(path.c_str());
                if (error != ERROR_ALREADY_EXISTS || attributes == INVALID_FILE_ATTRIBUTES)
                    throw SystemFailure(FailureKind::CreateFolder, error, part);
                if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
                    throw UnpackError({.kind = FailureKind::FileWhereFolder, .name = part});
                if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
                    throw UnpackError({.kind = FailureKind::FolderIsLink, .name = part});
            }
            // Reached only by a folder just made or found to be a plain one, so later entries skip
            // the calls for it. Another spelling of its letter case merely goes through the checks
            // again.
            madeFolders_.insert(part);
        }
        if (end == std::wstring::npos) return;
        ++end;
    }
}

uint64_t TargetFolder::FreeBytes() const {
    ULARGE_INTEGER available{};
    const std::wstring folder = root_.back() == L'\\' ? root_ : root_ + L'\\';
    if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
        throw SystemFailure(FailureKind::FreeSpace, ::GetLastError());
    return available.QuadPart;
}

PathKind KindAt(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Nothing;
    // A junction to a folder carries the directory attribute too and counts as Folder.
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}

}  // namespace tolvane::archiver::output
