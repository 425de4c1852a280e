#pragma once
// Decryption of a zip entry as a ByteSource wrapped around the entry's stored bytes, so the
// method's decoder reads plaintext and never knows it was encrypted.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archiver/unpack/byte_source.h"
#include "archiver/unpack/unpack_error.h"

namespace tolvane::unpack {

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
// data is decrypted. Thrown by MakeDecryptor; the reader then tries another password.
class WrongPassword : public UnpackError {
public:
    WrongPassword() : UnpackError(FailureKind::WrongPassword) {}
};

// A decryptor reading entry (the entry's bytes as stored, encryption header included).
// Reads and checks the header at once: throws WrongPassword when the password cannot be
// the one, UnpackError when the header is cut short or CNG fails.
std::unique_ptr<ByteSource> MakeDecryptor(ByteSource& entry, const EntryCipher& cipher, const std::string& password);

// Exactly count bytes of an entry's encryption header, in as many reads as entry needs;
// throws UnpackError when the entry ends first. For the decryptors' constructors.
void ReadEncryptionHeader(ByteSource& entry, uint8_t* buffer, size_t count);

// The byte strings a password may have been encrypted with: UTF-8 (WinZip's AES and 7-Zip
// with a non-ASCII password), then the ANSI and OEM code pages (older tools' traditional
// encryption), each once.
std::vector<std::string> PasswordEncodings(const std::wstring& password);

}  // namespace tolvane::unpack
