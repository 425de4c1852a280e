#pragma once
// What the zip reader does with an encrypted entry before it is extracted: tell its cipher
// and the method inside, and find a password that opens it.

#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "archiver/crypto/decryptor.h"
#include "archiver/unpack/failure_text.h"
#include "archiver/unpack/input_file.h"
#include "archiver/zip/zip_directory.h"

namespace tolvane::unpack {

class PasswordSource;

struct EntryEncryption {
    EntryCipher cipher;
    uint16_t method = 0;      // the compression method inside the encryption
    bool crcChecked = true;   // false for AES's AE-2, which stores no CRC (its HMAC checks the data)
};

// The encryption of an entry flagged encrypted, or why it is not read.
std::variant<EntryEncryption, Locked> EncryptionOf(const ZipEntry& entry);

// Keys of WinZip AES entries derived ahead of their turn, side by side on every processor.
// Checking a password against an AES entry derives its keys (1,000 rounds of HMAC-SHA1), and
// the chain of passwords is asked one entry at a time; but the password that opened one
// entry most likely opens the next ones too, and the chain offers it first. So once a
// password opens an AES entry, it is checked at once against the AES entries after it,
// each entry at most once (so a second password finds the entries after it checked with
// the first, and checks them in their turns), and their turns in the chain find the answer
// here.
class KeysAhead {
public:
    // entries: the directory's entries in order, as planned for extraction.
    explicit KeysAhead(const std::vector<const ZipEntry*>& entries);

    // Checks password against the AES entries after opened not checked ahead before.
    void CheckAfter(const InputFile& input, const ZipEntry& opened, const std::string& password);

    // What checking password against entry ahead gave, if it was checked: its key, or
    // nothing when the password cannot be the one. Taken once.
    std::optional<std::optional<EntryKey>> Take(const ZipEntry& entry, const std::string& password);

private:
    struct Ahead {
        const ZipEntry* entry;
        EntryCipher cipher;
        // Checked ahead, the answer not yet taken. A check that threw (a header cut short,
        // CNG) holds nothing: the entry's turn checks again and says why.
        bool held = false;
        std::string password = {};
        std::optional<EntryKey> key = {};
    };
    std::vector<Ahead> entries_;  // the AES entries, in the directory's order
    std::unordered_map<const ZipEntry*, size_t> index_;  // where each is in entries_
    size_t checkedFrom_;  // entries_[checkedFrom_] and after are checked
};

// Asks passwords until one passes the entry's check value or check byte and gives the key
// it opens the entry with; else says why the entry stays locked. Throws UnpackError when
// the entry's encryption header cannot be read or CNG fails. ruledOut: bytes that opened
// the entry before and turned out wrong, not to be taken again (the same password in
// another encoding may still be the one). ahead: checks done ahead of this turn, if any.
std::variant<EntryKey, Locked> Unlock(const InputFile& input, const ZipEntry& entry, const EntryEncryption& encryption,
                                      PasswordSource* passwords, const std::string* ruledOut = nullptr,
                                      KeysAhead* ahead = nullptr);

}  // namespace tolvane::unpack
