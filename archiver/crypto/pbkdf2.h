#pragma once
// PBKDF2 with HMAC-SHA1 (RFC 8018) through CNG's HMAC, a 20-byte block of the derived key
// at a time. The HMAC is keyed with the password once. Every round then hashes into that
// object itself, made reusable (BCRYPT_HASH_REUSABLE_FLAG, Windows 8 and later: finishing
// a hash leaves it keyed and empty again), or where CNG refuses the flag (Windows 7) into
// a duplicate of it (BCryptDuplicateHash). Under Wine a duplicate is an allocation from
// the process's shared heap, and a round's hash only a few microseconds: with two entries
// deriving at once, the threads spent most of their time waiting on the heap's lock.
// Wine's BCryptDeriveKeyPBKDF2 is slower still: it keys a new HMAC object every round.
// WinZip's AES derives 1,000 rounds for every entry, so this is most of a small encrypted
// entry's cost.
// The blocks are independent of each other, so a password check may derive the block
// holding the check value first and stop there when it differs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "archiver/crypto/cng_handles.h"

namespace tolvane::archiver::crypto {

class Pbkdf2Sha1 {
public:
    static constexpr size_t kBlockSize = 20;
    using Block = std::array<uint8_t, kBlockSize>;

    // Where each round's HMAC is computed.
    enum class Rounds {
        InTheKeyedObject,  // reusable; Duplicated where CNG refuses that
        Duplicated,
    };

    // Throws UnpackError when CNG refuses.
    explicit Pbkdf2Sha1(std::span<const uint8_t> password, Rounds rounds = Rounds::InTheKeyedObject);
    Pbkdf2Sha1(const Pbkdf2Sha1&) = delete;
    Pbkdf2Sha1& operator=(const Pbkdf2Sha1&) = delete;

    // What this system allowed.
    Rounds rounds() const { return rounds_; }

    // Bytes (index - 1) * 20 to index * 20 of the key derived from salt in iterations
    // rounds; index counts from 1. Throws UnpackError when CNG refuses.
    Block DeriveBlock(std::span<const uint8_t> salt, uint32_t iterations, uint32_t index);

private:
    Block Code(std::span<const uint8_t> first, std::span<const uint8_t> second = {});

    Rounds rounds_;
    BcryptAlgorithm algorithm_;
    BcryptHash keyed_;  // HMAC-SHA1 keyed with the password, nothing hashed yet (between rounds)
};

// The first length bytes of the key derived from password and salt in iterations rounds.
// Throws UnpackError when CNG refuses.
std::vector<uint8_t> Pbkdf2HmacSha1(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                                    uint32_t iterations, size_t length,
                                    Pbkdf2Sha1::Rounds rounds = Pbkdf2Sha1::Rounds::InTheKeyedObject);

}  // namespace tolvane::archiver::crypto
