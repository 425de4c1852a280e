#pragma once
// The message reader's files in the target folder: each written under a temporary name
// beside where it goes, and put in place under the name the reader gives once it knows how
// the file came out, with the checks a zip entry's file gets.

#include <memory>
#include <string>

#include "archiver/message/file_store.h"
#include "archiver/output/target_folder.h"

namespace tolvane::archiver::input {

class FolderStore final : public message::FileStore {
public:
    FolderStore(const output::TargetFolder& target, bool overwrite) : target_(target), overwrite_(overwrite) {}

    std::unique_ptr<message::StoredFile> Create() override;
    uint64_t FreeBytes() const override { return target_.FreeBytes(); }

private:
    const output::TargetFolder& target_;
    bool overwrite_;
};

}  // namespace tolvane::archiver::input
