#pragma once
// What extracting a zip archive will do, decided before anything is written: which entries
// become folders and which files, which are skipped and why, which password opens each
// encrypted entry, and which entries share a path and so go to one worker in turn.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archiver/base/byte_range_reader.h"
#include "archiver/base/password_source.h"
#include "archiver/base/report.h"
#include "archiver/codecs/methods.h"
#include "archiver/zip/entry_unlock.h"
#include "archiver/zip/zip_directory.h"

namespace tolvane::archiver::zip {

struct PlannedEntry {
    const ZipEntry* entry;
    std::wstring relative;
    const codecs::Method* method = nullptr;  // for files
    std::optional<EntryEncryption> encryption = std::nullopt;
    crypto::EntryKey key = {};  // what opened an encrypted entry
};

struct Plan {
    std::vector<PlannedEntry> folders;
    std::vector<PlannedEntry> files;  // in the directory's order
    // Indexes into files, one list per path the files go to, each in the directory's
    // order: entries bound for one path are written one after the other by one worker,
    // so the last of them wins, as when Info-ZIP's unzip -o writes them in turn. The lists
    // themselves go largest first.
    std::vector<std::vector<size_t>> jobs;
    uint64_t totalSize = 0;
};

// Sorts the entries into folders to make and files to write, reporting the ones that are
// skipped and why. Nothing is written here.
// Encrypted entries are unlocked here, one after the other, so a prompt comes before any
// file is written and a cancel leaves nothing behind.
// Throws UnpackError when the user cancels at the password prompt.
Plan MakePlan(const ByteRangeReader& input, const ZipDirectory& directory, PasswordSource* passwords, Report& report);

}  // namespace tolvane::archiver::zip
