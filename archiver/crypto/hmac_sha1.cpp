/*
 * Computes an HMAC-SHA1 over data given in pieces, in a CNG hash object keyed by the constructor.
 * Update may be called repeatedly, then Finish once. The hash is created without the reusable
 * flag, so another message needs a new object.
 */
#include "archiver/crypto/hmac_sha1.h"

#include <algorithm>

#include "archiver/crypto/cng_status.h"

namespace tolvane::unpack {

HmacSha1::HmacSha1(std::span<const uint8_t> key) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    CheckCng(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG),
             FailureKind::CngOpenHmac);
    algorithm_.reset(algorithm);
    // A null object buffer: CNG allocates the hash object itself (Windows 7 and later, Wine).
    BCRYPT_HASH_HANDLE hash = nullptr;
    uint8_t none = 0;
    CheckCng(::BCryptCreateHash(algorithm_.get(), &hash, nullptr, 0,
                                key.empty() ? &none : const_cast<PUCHAR>(key.data()), static_cast<ULONG>(key.size()),
                                0),
             FailureKind::CngStartHmac);
    hash_.reset(hash);
}

void HmacSha1::Update(const uint8_t* data, size_t count) {
    while (count > 0) {
        // BCryptHashData takes a 32-bit length, so larger input goes in pieces of at most 1 GiB:
        // 2.5 GiB makes three calls, of 1, 1 and 0.5 GiB.
        const ULONG part = static_cast<ULONG>(std::min<size_t>(count, 1u << 30));
        CheckCng(::BCryptHashData(hash_.get(), const_cast<PUCHAR>(data), part, 0), FailureKind::CngHmac);
        data += part;
        count -= part;
    }
}

std::array<uint8_t, HmacSha1::kSize> HmacSha1::Finish() {
    std::array<uint8_t, kSize> code{};
    CheckCng(::BCryptFinishHash(hash_.get(), code.data(), kSize, 0), FailureKind::CngHmac);
    return code;
}

}  // namespace tolvane::unpack
