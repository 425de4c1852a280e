/*
 * Builds PBKDF2 output a block at a time: Pbkdf2HmacSha1 asks DeriveBlock for blocks 1, 2 and so
 * on, and DeriveBlock XORs together a chain of HMACs from Code. The constructor keys one CNG
 * object with the password and settles in rounds_ how Code uses it. In the reusable mode a
 * half-fed hash lives in keyed_ itself, so calls on one Pbkdf2Sha1 must not overlap.
 */
#include "archiver/crypto/pbkdf2.h"

#include <algorithm>

#include "archiver/crypto/cng_status.h"

namespace tolvane::archiver::crypto {
namespace {

// An empty password is a valid HMAC key; CNG still wants a pointer for it.
const uint8_t kNoKey = 0;

void HashInto(BCRYPT_HASH_HANDLE hash, std::span<const uint8_t> part) {
    // Code's second part is empty in every round after a block's first, so this also saves a CNG
    // call per round.
    if (!part.empty())
        CheckCng(::BCryptHashData(hash, const_cast<PUCHAR>(part.data()), static_cast<ULONG>(part.size()), 0),
                 FailureKind::CngHash);
}

NTSTATUS KeyedHmac(BCRYPT_ALG_HANDLE algorithm, std::span<const uint8_t> password, ULONG flags,
                   BCRYPT_HASH_HANDLE* hash) {
    return ::BCryptCreateHash(algorithm, hash, nullptr, 0,
                              const_cast<PUCHAR>(password.empty() ? &kNoKey : password.data()),
                              static_cast<ULONG>(password.size()), flags);
}

}  // namespace

Pbkdf2Sha1::Pbkdf2Sha1(std::span<const uint8_t> password, Rounds rounds) : rounds_(rounds) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    CheckCng(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG),
             FailureKind::CngOpenHmac);
    algorithm_.reset(algorithm);
    BCRYPT_HASH_HANDLE hash = nullptr;
    // A refusal here is not thrown: it changes rounds_, so the next test keys the object again
    // without the flag. A caller that asked for Duplicated goes straight there.
    if (rounds_ == Rounds::InTheKeyedObject &&
        !BCRYPT_SUCCESS(KeyedHmac(algorithm_.get(), password, BCRYPT_HASH_REUSABLE_FLAG, &hash)))
        rounds_ = Rounds::Duplicated;  // Windows 7
    if (rounds_ == Rounds::Duplicated)
        CheckCng(KeyedHmac(algorithm_.get(), password, 0, &hash), FailureKind::CngStartHash);
    keyed_.reset(hash);
}

// HMAC-SHA1 of first then second, keyed with the password.
Pbkdf2Sha1::Block Pbkdf2Sha1::Code(std::span<const uint8_t> first, std::span<const uint8_t> second) {
    Block code;
    if (rounds_ == Rounds::InTheKeyedObject) {
        HashInto(keyed_.get(), first);
        HashInto(keyed_.get(), second);
        // Finishing leaves the object keyed and empty again.
        CheckCng(::BCryptFinishHash(keyed_.get(), code.data(), static_cast<ULONG>(code.size()), 0),
                 FailureKind::CngHash);
        return code;
    }
    // No object buffer: CNG allocates the copy itself (Windows 7 and later, Wine).
    BCRYPT_HASH_HANDLE copy = nullptr;
    CheckCng(::BCryptDuplicateHash(keyed_.get(), &copy, nullptr, 0, 0), FailureKind::CngStartHash);
    const BcryptHash hash(copy);
    // The keyed object is left untouched, ready to be duplicated for the next call.
    HashInto(hash.get(), first);
    HashInto(hash.get(), second);
    CheckCng(::BCryptFinishHash(hash.get(), code.data(), static_cast<ULONG>(code.size()), 0), FailureKind::CngHash);
    return code;
}

Pbkdf2Sha1::Block Pbkdf2Sha1::DeriveBlock(std::span<const uint8_t> salt, uint32_t iterations, uint32_t index) {
    const uint8_t bigEndianIndex[4] = {static_cast<uint8_t>(index >> 24), static_cast<uint8_t>(index >> 16),
                                       static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)};
    // The first round takes the salt and then the block number as four big-endian bytes, 00 00 00
    // 01 for block 1.
    Block round = Code(salt, bigEndianIndex);
    Block sum = round;
    // Counts from 1 because the first HMAC is already in sum: 1,000 iterations run this loop 999
    // times, each hashing the 20 bytes before it.
    for (uint32_t i = 1; i < iterations; ++i) {
        round = Code(round);
        for (size_t k = 0; k < kBlockSize; ++k) sum[k] ^= round[k];
    }
    return sum;
}

std::vector<uint8_t> Pbkdf2HmacSha1(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                                    uint32_t iterations, size_t length, Pbkdf2Sha1::Rounds rounds) {
    Pbkdf2Sha1 derivation(password, rounds);
    std::vector<uint8_t> derived;
    derived.reserve(length);
    for (uint32_t index = 1; derived.size() < length; ++index) {
        const Pbkdf2Sha1::Block block = derivation.DeriveBlock(salt, iterations, index);
        // The last block is cut to fit: 66 bytes take three whole blocks and 6 bytes of a fourth.
        // A length of 0 derives no block.
        const size_t part = std::min(block.size(), length - derived.size());
        derived.insert(derived.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(part));
    }
    return derived;
}

}  // namespace tolvane::archiver::crypto
