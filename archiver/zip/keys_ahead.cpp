/*
 * Once a password has opened one AES entry, tries it on the later ones in parallel, so that their
 * turns in Unlock can take the answer instead of repeating the slow key derivation.
 */
#include "archiver/zip/keys_ahead.h"

#include <exception>
#include <variant>

#include "archiver/codecs/worker_pool.h"
#include "archiver/zip/entry_bytes.h"

namespace tolvane::archiver::zip {

KeysAhead::KeysAhead(const std::vector<const ZipEntry*>& entries) {
    for (const ZipEntry* entry : entries) {
        if (!entry->IsEncrypted()) continue;
        const std::variant<EntryEncryption, Locked> found = EncryptionOf(*entry);
        const EntryEncryption* encryption = std::get_if<EntryEncryption>(&found);
        if (!encryption || encryption->cipher.cipher != crypto::Cipher::Aes) continue;
        index_.emplace(entry, entries_.size());
        entries_.push_back({entry, encryption->cipher});
    }
    checkedFrom_ = entries_.size();
}

void KeysAhead::CheckAfter(const ByteRangeReader& input, const ZipEntry& opened, const std::string& password) {
    const auto found = index_.find(&opened);
    // Entries from checkedFrom_ on have had their check. With five entries, opening the first
    // checks 1 to 4, and opening the second then does nothing.
    if (found == index_.end() || found->second + 1 >= checkedFrom_) return;
    const size_t first = found->second + 1;
    codecs::ForEachInParallel(checkedFrom_ - first, [&](size_t i, codecs::Workspace&) {
        Ahead& ahead = entries_[first + i];
        ahead.password = password;
        // Each call writes only its own element, so no lock is needed. After an exception held
        // stays false, and the entry's own turn checks again and reports the error.
        try {
            EntryBytes bytes(input, ahead.entry->dataOffset, ahead.entry->compressedSize);
            ahead.key = crypto::CheckPassword(bytes, ahead.cipher, password);
            ahead.held = true;
        } catch (const std::exception&) {
        }
    });
    checkedFrom_ = first;
}

std::optional<std::optional<crypto::EntryKey>> KeysAhead::Take(const ZipEntry& entry, const std::string& password) {
    const auto found = index_.find(&entry);
    if (found == index_.end()) return std::nullopt;
    Ahead& ahead = entries_[found->second];
    if (!ahead.held || ahead.password != password) return std::nullopt;
    ahead.held = false;  // a later turn (a doubted password's) checks afresh
    // An empty key inside a filled result means the password was checked and did not open the
    // entry.
    return std::move(ahead.key);
}

}  // namespace tolvane::archiver::zip
