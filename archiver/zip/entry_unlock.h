#pragma once
// What the zip reader does with an encrypted entry before it is extracted: tell its cipher
// and the method inside, and find a password that opens it.

#include <optional>
#include <string>
#include <variant>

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

// Asks passwords until one passes the entry's check value or check byte and gives its
// bytes; else says why the entry stays locked. Throws UnpackError when the entry's
// encryption header cannot be read or CNG fails. ruledOut: bytes that opened the entry
// before and turned out wrong, not to be taken again (the same password in another
// encoding may still be the one).
std::variant<std::string, Locked> Unlock(const InputFile& input, const ZipEntry& entry,
                                         const EntryEncryption& encryption, PasswordSource* passwords,
                                         const std::string* ruledOut = nullptr);

}  // namespace tolvane::unpack
