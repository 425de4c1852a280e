#pragma once
// AES decryption in cipher block chaining mode, as PKWARE's strong encryption uses it,
// through CNG, in pieces: each call goes on from the last block of the one before.

#include <cstddef>
#include <cstdint>
#include <span>

#include "archiver/crypto/aes_key.h"

namespace tolvane::archiver::crypto {

class AesCbcDecryptor {
public:
    static constexpr size_t kBlock = 16;

    // key: 16, 24 or 32 bytes. Throws UnpackError when CNG refuses it.
    AesCbcDecryptor(std::span<const uint8_t> key, std::span<const uint8_t, kBlock> iv);
    AesCbcDecryptor(const AesCbcDecryptor&) = delete;
    AesCbcDecryptor& operator=(const AesCbcDecryptor&) = delete;

    // Decrypts count bytes in place; count is a whole number of blocks.
    void Decrypt(uint8_t* data, size_t count);

private:
    AesKey aes_;
    uint8_t chain_[kBlock];  // the ciphertext block before the next one to decrypt
};

}  // namespace tolvane::archiver::crypto
