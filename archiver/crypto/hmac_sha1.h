#pragma once
// HMAC-SHA1 through CNG, fed in pieces.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "archiver/crypto/cng_handles.h"

namespace tolvane::unpack {

class HmacSha1 {
public:
    static constexpr size_t kSize = 20;

    // Throws UnpackError when CNG refuses.
    explicit HmacSha1(std::span<const uint8_t> key);
    HmacSha1(const HmacSha1&) = delete;
    HmacSha1& operator=(const HmacSha1&) = delete;

    void Update(const uint8_t* data, size_t count);
    // The code of everything given; the object is spent.
    std::array<uint8_t, kSize> Finish();

private:
    BcryptAlgorithm algorithm_;
    BcryptHash hash_;
};

}  // namespace tolvane::unpack
