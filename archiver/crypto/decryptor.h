#pragma once
// Decryption of a zip entry as a ByteSource wrapped around the entry's stored bytes, so the
// method's decoder reads plaintext and never knows it was encrypted.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archiver/base/byte_source.h"
#include "archiver/base/unpack_error.h"

namespace tolvane::archiver::crypto {

enum class Cipher {
    ZipCrypto,  // the traditional PKWARE cipher
    Aes,        // WinZip's AES (AE-1 and AE-2), method 99 with the 0x9901 extra field
    StrongAes,  // PKWARE's strong encryption with AES and a password: flag bit 6, the 0x0017 field
};

struct EntryCipher {
    Cipher cipher = Cipher::ZipCrypto;
    uint8_t checkByte = 0;    // ZipCrypto: what the decrypted header must end with
    uint8_t aesStrength = 0;  // Aes: 1, 2, 3 for 128, 192, 256-bit keys
    // StrongAes: the entry's CRC and size, of which the IV is made when the header stores none.
    uint32_t crc = 0;
    uint64_t size = 0;
};

// The password does not open the entry: its check value or check byte says so before any
// data is decrypted. Thrown by the decryptors' constructors; CheckPassword turns it into
// an answer.
class WrongPassword : public UnpackError {
public:
    WrongPassword() : UnpackError(FailureKind::WrongPassword) {}
};

// What opens one entry: the password's bytes, and for WinZip's AES the keys derived from
// them and the entry's salt, derived once, when the password was checked (1,000 rounds of
// HMAC-SHA1 for every entry: most of what a small AES entry costs).
struct EntryKey {
    std::string password;
    std::vector<uint8_t> derived;
};

// Reads the entry's encryption header and checks password against it: the key to open
// the entry with, or nothing when the password cannot be the one. Throws UnpackError when
// the header is cut short or CNG fails.
std::optional<EntryKey> CheckPassword(ByteSource& entry, const EntryCipher& cipher, std::string password);

// A decryptor reading entry (the entry's bytes as stored, encryption header included)
// with a key CheckPassword gave for it. Throws UnpackError when the header is cut short
// or CNG fails.
std::unique_ptr<ByteSource> MakeDecryptor(ByteSource& entry, const EntryCipher& cipher, const EntryKey& key);

// Exactly count bytes of an entry's encryption header, in as many reads as entry needs;
// throws UnpackError when the entry ends first. For the decryptors' constructors.
void ReadEncryptionHeader(ByteSource& entry, uint8_t* buffer, size_t count);

// The byte strings a password may have been encrypted with: UTF-8 (WinZip's AES and 7-Zip
// with a non-ASCII password), then the ANSI and OEM code pages (older tools' traditional
// encryption), each once.
std::vector<std::string> PasswordEncodings(const std::wstring& password);

}  // namespace tolvane::archiver::crypto
