#pragma once
// AES in counter mode as WinZip's AES encryption uses it: the counter is a little-endian
// number starting at 1, and the key stream is the counter blocks encrypted with AES.
// CNG has no counter mode, so the blocks are encrypted in ECB mode, many at a time.

#include <cstddef>
#include <cstdint>
#include <span>

#include "archiver/crypto/cng_handles.h"

namespace tolvane::unpack {

class WinZipAesCtr {
public:
    // key: 16, 24 or 32 bytes. Throws UnpackError when CNG refuses it.
    explicit WinZipAesCtr(std::span<const uint8_t> key);
    WinZipAesCtr(const WinZipAesCtr&) = delete;
    WinZipAesCtr& operator=(const WinZipAesCtr&) = delete;

    // Encrypts or decrypts (the same in counter mode) data in place, going on from where the
    // last call stopped.
    void Apply(uint8_t* data, size_t count);

private:
    void NextStream();

    static constexpr size_t kBlock = 16;
    static constexpr size_t kStreamBlocks = 256;  // one CNG call per 4 KB of key stream

    BcryptAlgorithm algorithm_;
    BcryptKey key_;
    uint64_t counter_ = 1;
    uint8_t counters_[kBlock * kStreamBlocks];
    uint8_t stream_[kBlock * kStreamBlocks];
    size_t used_ = sizeof stream_;
};

}  // namespace tolvane::unpack
