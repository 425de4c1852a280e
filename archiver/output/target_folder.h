#pragma once
// The working folder the input is unpacked into. Every path written goes through Resolve,
// which checks that it lies inside this folder before giving its long-path form.

#include <cstdint>
#include <set>
#include <string>

namespace tolvane::archiver::output {

class TargetFolder {
public:
    // root: a folder path, made absolute here.
    explicit TargetFolder(const std::wstring& root);

    const std::wstring& root() const { return root_; }

    // The "\\?\" form of root\relative. Throws UnpackError unless the normalised path lies
    // strictly inside root, with a separator after root (so "out2" is not inside "out").
    std::wstring Resolve(const std::wstring& relative) const;

    // Creates the folders of relative (a path the name rule accepted): all of them when
    // includeLast, else all but the last component. Refuses to pass through a file or a
    // link (an existing junction could lead outside). Throws UnpackError.
    void MakeFolders(const std::wstring& relative, bool includeLast);

    // Bytes the current user may still write on root's volume.
    uint64_t FreeBytes() const;

private:
    std::wstring root_;
    std::set<std::wstring> madeFolders_;
};

// What stands at a resolved path now.
enum class PathKind { Nothing, File, Folder };
PathKind KindAt(const std::wstring& path);

}  // namespace tolvane::archiver::output
