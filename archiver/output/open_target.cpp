#include "archiver/output/open_target.h"

#include "archiver/unpack/unpack_error.h"

namespace tolvane::unpack {

SafeFileWriter OpenTargetFile(const TargetFolder& target, const std::wstring& relative, bool overwrite) {
    const std::wstring path = target.Resolve(relative);
    const PathKind existing = KindAt(path);
    if (existing == PathKind::Folder) throw UnpackError(L"a folder of that name exists");
    if (existing == PathKind::File && !overwrite)
        throw UnpackError(L"a file of that name already exists; not overwritten");
    return SafeFileWriter(path);
}

}  // namespace tolvane::unpack
