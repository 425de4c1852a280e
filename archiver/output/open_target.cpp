/*
 * Looks before it writes: a folder is refused whatever overwrite says. This check comes early, so
 * a file that appears later is left for the writer's Commit to meet.
 */
#include "archiver/output/open_target.h"

#include "archiver/base/unpack_error.h"

namespace tolvane::archiver::output {

SafeFileWriter OpenTargetFile(const TargetFolder& target, const std::wstring& relative, bool overwrite) {
    const std::wstring path = target.Resolve(relative);
    const PathKind existing = KindAt(path);
    if (existing == PathKind::Folder) throw UnpackError(FailureKind::FolderOfThatName);
    if (existing == PathKind::File && !overwrite)
        throw UnpackError(FailureKind::FileOfThatName);
    return SafeFileWriter(path);
}

}  // namespace tolvane::archiver::output
