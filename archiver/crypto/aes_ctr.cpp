#include "archiver/crypto/aes_ctr.h"

#include <algorithm>
#include <cstring>

#include "archiver/crypto/cng_status.h"

namespace tolvane::unpack {

WinZipAesCtr::WinZipAesCtr(std::span<const uint8_t> key) : aes_(MakeAesKey(key, BCRYPT_CHAIN_MODE_ECB)) {
    std::memset(counters_, 0, sizeof counters_);
}

void WinZipAesCtr::NextStream() {
    for (size_t block = 0; block < kStreamBlocks; ++block, ++counter_)
        std::memcpy(counters_ + block * kBlock, &counter_, sizeof counter_);  // little-endian, as WinZip counts
    ULONG made = 0;
    CheckCng(::BCryptEncrypt(aes_.key.get(), counters_, sizeof counters_, nullptr, nullptr, 0, stream_, sizeof stream_,
                             &made, 0),
             FailureKind::CngAesEncrypt);
    if (made != sizeof stream_) throw UnpackError(FailureKind::AesStreamShort);
    used_ = 0;
}

void WinZipAesCtr::Apply(uint8_t* data, size_t count) {
    while (count > 0) {
        if (used_ == sizeof stream_) NextStream();
        const size_t part = std::min(count, sizeof stream_ - used_);
        for (size_t i = 0; i < part; ++i) data[i] ^= stream_[used_ + i];
        used_ += part;
        data += part;
        count -= part;
    }
}

}  // namespace tolvane::unpack
