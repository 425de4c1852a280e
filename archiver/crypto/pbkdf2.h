#pragma once
// PBKDF2 with HMAC-SHA1 (RFC 8018) through CNG's BCryptDeriveKeyPBKDF2.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tolvane::unpack {

// Throws UnpackError when CNG refuses.
std::vector<uint8_t> Pbkdf2HmacSha1(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                                    uint32_t iterations, size_t length);

}  // namespace tolvane::unpack
