#pragma once
// HMAC-SHA1 through CNG, fed in pieces.

#include <cstdint>
#include <span>

#include "archiver/crypto/sha1.h"

namespace tolvane::archiver::crypto {

class HmacSha1 final : public Sha1 {
public:
    // Throws UnpackError when CNG refuses.
    explicit HmacSha1(std::span<const uint8_t> key) : Sha1(Keyed{}, key) {}
};

}  // namespace tolvane::archiver::crypto
