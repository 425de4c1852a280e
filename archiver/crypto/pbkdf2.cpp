#include "archiver/crypto/pbkdf2.h"

#include <algorithm>

#include "archiver/crypto/cng_status.h"

namespace tolvane::unpack {
namespace {

// An empty password is a valid HMAC key; CNG still wants a pointer for it.
const uint8_t kNoKey = 0;

// HMAC-SHA1 of first then second, hashed into a duplicate of keyed. No object buffer:
// CNG allocates the copy itself (Windows 7 and later, Wine).
Pbkdf2Sha1::Block Code(BCRYPT_HASH_HANDLE keyed, std::span<const uint8_t> first, std::span<const uint8_t> second = {}) {
    BCRYPT_HASH_HANDLE copy = nullptr;
    CheckCng(::BCryptDuplicateHash(keyed, &copy, nullptr, 0, 0), FailureKind::CngStartHash);
    const BcryptHash hash(copy);
    for (const std::span<const uint8_t> part : {first, second})
        if (!part.empty())
            CheckCng(::BCryptHashData(hash.get(), const_cast<PUCHAR>(part.data()), static_cast<ULONG>(part.size()), 0),
                     FailureKind::CngHash);
    Pbkdf2Sha1::Block code;
    CheckCng(::BCryptFinishHash(hash.get(), code.data(), static_cast<ULONG>(code.size()), 0), FailureKind::CngHash);
    return code;
}

}  // namespace

Pbkdf2Sha1::Pbkdf2Sha1(std::span<const uint8_t> password) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    CheckCng(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG),
             FailureKind::CngOpenHmac);
    algorithm_.reset(algorithm);
    BCRYPT_HASH_HANDLE hash = nullptr;
    CheckCng(::BCryptCreateHash(algorithm_.get(), &hash, nullptr, 0,
                                const_cast<PUCHAR>(password.empty() ? &kNoKey : password.data()),
                                static_cast<ULONG>(password.size()), 0),
             FailureKind::CngStartHash);
    keyed_.reset(hash);
}

Pbkdf2Sha1::Block Pbkdf2Sha1::DeriveBlock(std::span<const uint8_t> salt, uint32_t iterations, uint32_t index) const {
    const uint8_t bigEndianIndex[4] = {static_cast<uint8_t>(index >> 24), static_cast<uint8_t>(index >> 16),
                                       static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)};
    Block round = Code(keyed_.get(), salt, bigEndianIndex);
    Block sum = round;
    for (uint32_t i = 1; i < iterations; ++i) {
        round = Code(keyed_.get(), round);
        for (size_t k = 0; k < kBlockSize; ++k) sum[k] ^= round[k];
    }
    return sum;
}

std::vector<uint8_t> Pbkdf2HmacSha1(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                                    uint32_t iterations, size_t length) {
    const Pbkdf2Sha1 derivation(password);
    std::vector<uint8_t> derived;
    derived.reserve(length);
    for (uint32_t index = 1; derived.size() < length; ++index) {
        const Pbkdf2Sha1::Block block = derivation.DeriveBlock(salt, iterations, index);
        const size_t part = std::min(block.size(), length - derived.size());
        derived.insert(derived.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(part));
    }
    return derived;
}

}  // namespace tolvane::unpack
