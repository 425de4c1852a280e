#pragma once
// Keys of WinZip AES entries derived ahead of their turn, side by side on every processor.
// Checking a password against an AES entry derives its keys (1,000 rounds of HMAC-SHA1),
// and the chain of passwords is asked one entry at a time; but the password that opened
// one entry most likely opens the next ones too, and the chain offers it first. So once a
// password opens an AES entry, it is checked at once against the AES entries after it,
// each entry at most once (a second password finds the entries after it checked with the
// first, and checks them in their turns), and their turns take the answers from here.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "archiver/base/byte_range_reader.h"
#include "archiver/zip/entry_unlock.h"
#include "archiver/zip/zip_directory.h"

namespace tolvane::archiver::zip {

class KeysAhead final : public CheckedBefore {
public:
    // entries: the entries to be extracted, in the directory's order.
    explicit KeysAhead(const std::vector<const ZipEntry*>& entries);

    // Checks password against the AES entries after opened not checked ahead before.
    void CheckAfter(const ByteRangeReader& input, const ZipEntry& opened, const std::string& password);

    std::optional<std::optional<crypto::EntryKey>> Take(const ZipEntry& entry, const std::string& password) override;

private:
    struct Ahead {
        const ZipEntry* entry;
        crypto::EntryCipher cipher;
        // Checked ahead, the answer not yet taken. A check that threw (a header cut short,
        // CNG) holds nothing: the entry's turn checks again and says why.
        bool held = false;
        std::string password = {};
        std::optional<crypto::EntryKey> key = {};
    };
    std::vector<Ahead> entries_;                         // the AES entries, in the directory's order
    std::unordered_map<const ZipEntry*, size_t> index_;  // where each is in entries_
    size_t checkedFrom_ = 0;                             // entries_[checkedFrom_] and after are checked
};

}  // namespace tolvane::archiver::zip
