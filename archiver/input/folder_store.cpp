/*
 * Backs the message reader's files with a safe writer in the target folder: each starts under a
 * placeholder name, takes writes and reads by offset, and gets its real name in Keep.
 */
#include "archiver/input/folder_store.h"

#include "archiver/base/unpack_error.h"
#include "archiver/output/safe_writer.h"

namespace tolvane::archiver::input {
namespace {

class FolderFile final : public message::StoredFile {
public:
    // Made in the target folder itself: the reader's names have no folders.
    FolderFile(const output::TargetFolder& target, bool overwrite)
        : target_(target), overwrite_(overwrite), writer_(target.Resolve(L"attachment")) {}

    void WriteAt(uint64_t offset, std::span<const uint8_t> bytes) override {
        writer_.WriteAt(offset, bytes.data(), bytes.size());
    }
    void ReadAt(uint64_t offset, std::span<uint8_t> bytes) const override {
        writer_.ReadAt(offset, bytes.data(), bytes.size());
    }
    void Keep(const std::wstring& name) override {
        const std::wstring path = target_.Resolve(name);
        const output::PathKind existing = output::KindAt(path);
        // A folder in the way is refused even with overwrite on; an existing file only with it
        // off. Both checks come before Rename, so a refusal leaves the writer's name as it was.
        if (existing == output::PathKind::Folder) throw UnpackError(FailureKind::FolderOfThatName);
        if (existing == output::PathKind::File && !overwrite_) throw UnpackError(FailureKind::FileOfThatName);
        writer_.Rename(path);
        writer_.Commit(nullptr, overwrite_);
    }

private:
    // Held by reference, so the target folder must outlive every file made from it.
    const output::TargetFolder& target_;
    bool overwrite_;
    output::SafeFileWriter writer_;
};

}  // namespace

std::unique_ptr<message::StoredFile> FolderStore::Create() {
    return std::make_unique<FolderFile>(target_, overwrite_);
}

}  // namespace tolvane::archiver::input
