#pragma once
// AES in counter mode as WinZip's AES encryption uses it: the counter is a little-endian
// number starting at 1, and the key stream is the counter blocks encrypted with AES.
// CNG has no counter mode. Windows encrypts a buffer of counter blocks in ECB mode in one
// call, at the speed of its AES instructions. Wine: ECB rebuilds its cipher (key schedule
// and all) for every 16-byte block, while CBC keeps it from call to call; there the blocks
// can go one call each through one CBC chain, each counter block first XORed with the
// chain's last output, so that what comes out is the counter block encrypted: twice as
// fast as ECB on one thread. But Wine's CBC call copies the vector it is given into a
// fresh allocation from the process's shared heap, every call; two threads doing so at
// once wait on the heap's lock most of the time, and ECB, which allocates nowhere shared,
// is then the faster by far. So under Wine a stream takes the chain while it is the only
// stream the process is making, and ECB while there are others. On Windows a call per
// block would be many times slower than ECB. Every way gives the same stream.

#include <cstddef>
#include <cstdint>
#include <span>

#include "archiver/crypto/aes_key.h"

namespace tolvane::archiver::crypto {

class WinZipAesCtr {
public:
    enum class Mode {
        Ecb,              // many counter blocks per call
        CbcChain,         // one counter block per call, through a CBC chain
        ChainWhileAlone,  // CbcChain while no other such stream exists in the process, else Ecb
    };
    // The faster on the system running: ChainWhileAlone under Wine, Ecb elsewhere.
    static Mode BestMode();

    // key: 16, 24 or 32 bytes. Throws UnpackError when CNG refuses it.
    explicit WinZipAesCtr(std::span<const uint8_t> key, Mode mode = BestMode());
    ~WinZipAesCtr();
    WinZipAesCtr(const WinZipAesCtr&) = delete;
    WinZipAesCtr& operator=(const WinZipAesCtr&) = delete;

    // Encrypts or decrypts (the same in counter mode) data in place, going on from where the
    // last call stopped.
    void Apply(uint8_t* data, size_t count);

private:
    void NextStream();
    void EncryptCounters();
    void EncryptCountersThroughChain();

    static constexpr size_t kBlock = 16;
    static constexpr size_t kStreamBlocks = 256;  // 4 KB of key stream at a time

    Mode mode_;
    AesKey ecb_;    // Ecb and ChainWhileAlone
    AesKey chain_;  // CbcChain and ChainWhileAlone
    uint64_t counter_ = 1;
    uint8_t counters_[kBlock * kStreamBlocks];
    uint8_t stream_[kBlock * kStreamBlocks];
    size_t used_ = sizeof stream_;
    // The chain: the initialisation vector handed to CNG every call, which it may update
    // (Windows writes the last output into it; Wine keeps the chain in the key as well),
    // and the chain's last output.
    uint8_t chainVector_[kBlock] = {};
    uint8_t chainLast_[kBlock] = {};
};

}  // namespace tolvane::archiver::crypto
