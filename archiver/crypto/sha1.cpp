#include "archiver/crypto/sha1.h"

#include <algorithm>

#include "archiver/crypto/cng_status.h"

namespace tolvane::archiver::crypto {
namespace {

// A null object buffer: CNG allocates the hash object itself (Windows 7 and later, Wine).
// secret: the HMAC key, or null for plain SHA-1 (CNG wants none then).
BcryptHash CreateHash(const BcryptAlgorithm& algorithm, const uint8_t* secret, size_t secretSize) {
    BCRYPT_HASH_HANDLE hash = nullptr;
    CheckCng(::BCryptCreateHash(algorithm.get(), &hash, nullptr, 0, const_cast<PUCHAR>(secret),
                                static_cast<ULONG>(secretSize), 0),
             FailureKind::CngStartHash);
    return BcryptHash(hash);
}

BcryptAlgorithm OpenSha1(ULONG flags) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    CheckCng(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, flags),
             flags ? FailureKind::CngOpenHmac : FailureKind::CngOpenSha1);
    return BcryptAlgorithm(algorithm);
}

// An empty HMAC key is a valid one; CNG still wants a pointer for it.
const uint8_t kNoKey = 0;

}  // namespace

Sha1::Sha1() : algorithm_(OpenSha1(0)), hash_(CreateHash(algorithm_, nullptr, 0)) {}

Sha1::Sha1(Keyed, std::span<const uint8_t> hmacKey)
    : algorithm_(OpenSha1(BCRYPT_ALG_HANDLE_HMAC_FLAG)),
      hash_(CreateHash(algorithm_, hmacKey.empty() ? &kNoKey : hmacKey.data(), hmacKey.size())) {}

void Sha1::Update(const uint8_t* data, size_t count) {
    while (count > 0) {
        const ULONG part = static_cast<ULONG>(std::min<size_t>(count, 1u << 30));
        CheckCng(::BCryptHashData(hash_.get(), const_cast<PUCHAR>(data), part, 0), FailureKind::CngHash);
        data += part;
        count -= part;
    }
}

std::array<uint8_t, Sha1::kSize> Sha1::Finish() {
    std::array<uint8_t, kSize> digest{};
    CheckCng(::BCryptFinishHash(hash_.get(), digest.data(), kSize, 0), FailureKind::CngHash);
    return digest;
}

}  // namespace tolvane::archiver::crypto
