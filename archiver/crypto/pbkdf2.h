#pragma once
// PBKDF2 with HMAC-SHA1 (RFC 8018) through CNG's HMAC, a 20-byte block of the derived key
// at a time. The HMAC is keyed with the password once, and every round hashes into a
// duplicate of that keyed object (BCryptDuplicateHash, Windows 7 and later): two SHA-1
// blocks a round. Wine: BCryptDeriveKeyPBKDF2 keys a new HMAC object for every round,
// hashing both padded key blocks again, twice the hashing and a heap allocation more; for
// WinZip's AES, which derives 1,000 rounds for every entry, that was most of an encrypted
// entry's cost.
// The blocks are independent of each other, so a password check may derive the block
// holding the check value first and stop there when it differs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "archiver/crypto/cng_handles.h"

namespace tolvane::unpack {

class Pbkdf2Sha1 {
public:
    static constexpr size_t kBlockSize = 20;
    using Block = std::array<uint8_t, kBlockSize>;

    // Throws UnpackError when CNG refuses.
    explicit Pbkdf2Sha1(std::span<const uint8_t> password);
    Pbkdf2Sha1(const Pbkdf2Sha1&) = delete;
    Pbkdf2Sha1& operator=(const Pbkdf2Sha1&) = delete;

    // Bytes (index - 1) * 20 to index * 20 of the key derived from salt in iterations
    // rounds; index counts from 1. Throws UnpackError when CNG refuses.
    Block DeriveBlock(std::span<const uint8_t> salt, uint32_t iterations, uint32_t index) const;

private:
    BcryptAlgorithm algorithm_;
    BcryptHash keyed_;  // HMAC-SHA1 keyed with the password, nothing hashed yet
};

// The first length bytes of the key derived from password and salt in iterations rounds.
// Throws UnpackError when CNG refuses.
std::vector<uint8_t> Pbkdf2HmacSha1(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                                    uint32_t iterations, size_t length);

}  // namespace tolvane::unpack
