#pragma once
// What the zip reader does with an encrypted entry before it is extracted: tell its cipher
// and the method inside, and find a password that opens it.

#include <optional>
#include <string>
#include <variant>

#include "archiver/base/byte_range_reader.h"
#include "archiver/base/password_source.h"
#include "archiver/base/unpack_error.h"
#include "archiver/crypto/decryptor.h"
#include "archiver/zip/zip_directory.h"

namespace tolvane::archiver::zip {

// Why an encrypted entry stays locked: no source of passwords, none given opened it (with
// nobody to ask), the user skipped the archive or cancelled, or an encryption not read
// (PKWARE's strong encryption is read with AES and a password only).
enum class Locked {
    NoPasswordSource,
    NoneOpens,
    Skipped,
    Cancelled,
    UnknownEncryption,
    AesWithoutItsField,
    StrongForCertificates,
    StrongWithoutAes,
};

// The failure a locked entry is reported with.
FailureKind LockedFailure(Locked why);

struct EntryEncryption {
    crypto::EntryCipher cipher;
    uint16_t method = 0;      // the compression method inside the encryption
    bool crcChecked = true;   // false for AES's AE-2, which stores no CRC (its HMAC checks the data)
};

// The encryption of an entry flagged encrypted, or why it is not read.
std::variant<EntryEncryption, Locked> EncryptionOf(const ZipEntry& entry);

// Answers to password checks made before an entry's turn (keys_ahead.h), which its turn
// takes instead of checking again.
class CheckedBefore {
public:
    virtual ~CheckedBefore() = default;
    // What checking password against entry gave, if it was checked: its key, or nothing
    // when the password cannot be the one. Each answer is taken once.
    virtual std::optional<std::optional<crypto::EntryKey>> Take(const ZipEntry& entry, const std::string& password) = 0;
};

// Asks passwords until one passes the entry's check value or check byte and gives the key
// it opens the entry with; else says why the entry stays locked. Throws UnpackError when
// the entry's encryption header cannot be read or CNG fails. ruledOut: bytes that opened
// the entry before and turned out wrong, not to be taken again (the same password in
// another encoding may still be the one). checked: answers found before this turn, if any.
std::variant<crypto::EntryKey, Locked> Unlock(const ByteRangeReader& input, const ZipEntry& entry,
                                      const EntryEncryption& encryption, PasswordSource* passwords,
                                      const std::string* ruledOut = nullptr, CheckedBefore* checked = nullptr);

}  // namespace tolvane::archiver::zip
