#pragma once
// SHA-1 through CNG, fed in pieces: plain (PKWARE's strong encryption derives its keys
// with it) or, as HmacSha1, keyed (WinZip's AES authenticates its data so).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "archiver/crypto/cng_handles.h"

namespace tolvane::archiver::crypto {

class Sha1 {
public:
    static constexpr size_t kSize = 20;

    // Throws UnpackError when CNG refuses.
    Sha1();
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;

    void Update(const uint8_t* data, size_t count);
    void Update(std::span<const uint8_t> data) { Update(data.data(), data.size()); }
    // The digest of everything given; the object is spent.
    std::array<uint8_t, kSize> Finish();

protected:
    struct Keyed {};
    Sha1(Keyed, std::span<const uint8_t> hmacKey);

private:
    BcryptAlgorithm algorithm_;
    BcryptHash hash_;
};

}  // namespace tolvane::archiver::crypto
