#pragma once
// PKWARE's strong encryption, the password form: the decryption header before an entry's
// data. The IV; the random data the file's key is made from, encrypted with the password's
// key; then the check data (random bytes and their CRC-32), encrypted with the file's key
// as the start of the one chain of blocks that goes on through the entry's data.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archiver/base/byte_source.h"

namespace tolvane::archiver::crypto {

// The encryption flag bit of PKWARE's strong encryption, beside bit 0.
constexpr uint16_t kStrongEncryptionFlag = 0x0040;
// In the processing flags of the 0x0017 field and the header: the entry's key is given to
// certificate holders (alone with 2, or beside a password with 3).
constexpr uint16_t kStrongCertificates = 0x0002;

// The key size in bytes of an algorithm id that is AES (0x660E, 0x660F, 0x6610: 128, 192,
// 256 bits), else 0: DES, 3DES, RC2, RC4, Blowfish and Twofish are not read.
size_t StrongAesKeySize(uint16_t algorithm);

struct StrongHeader {
    static constexpr size_t kBlock = 16;

    uint8_t iv[kBlock] = {};
    // What the file's key is hashed from: the IV as stored, or, when the header stores
    // none, the 12 bytes it is made of (the CRC and the 64-bit size).
    std::vector<uint8_t> ivForKey;
    size_t keySize = 0;
    std::vector<uint8_t> encryptedRandom;
    std::vector<uint8_t> encryptedCheck;  // the random check bytes and their CRC-32
};

// Reads the header from the start of the entry's stored bytes. crc and size are the
// entry's, for a header that stores no IV. Throws UnpackError when the header is cut short
// or damaged, or asks for what is not read: certificates, or a cipher other than AES.
StrongHeader ReadStrongHeader(ByteSource& entry, uint32_t crc, uint64_t size);

}  // namespace tolvane::archiver::crypto
