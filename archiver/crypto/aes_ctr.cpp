/*
 * XORs data with an AES key stream made 4096 bytes at a time. Apply uses up stream_ and has
 * NextStream refill it, which writes the next counters and sends them down one of two encryption
 * paths. Both paths leave the same bytes in stream_, so a stream can change path between batches.
 * The position carries over from call to call, so data must arrive in order; objects share nothing
 * but an atomic count of streams.
 */
#include "archiver/crypto/aes_ctr.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "archiver/crypto/cng_status.h"

namespace tolvane::archiver::crypto {
namespace {

// Wine's ntdll exports wine_get_version; Windows's does not.
bool RunningOnWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// The ChainWhileAlone streams that exist now, on every thread.
std::atomic<unsigned> streamsSharingTheChoice{0};

AesKey KeyFor(std::span<const uint8_t> key, bool wanted, const wchar_t* chainingMode) {
    return wanted ? MakeAesKey(key, chainingMode) : AesKey{};
}

}  // namespace

WinZipAesCtr::Mode WinZipAesCtr::BestMode() {
    // A function-local static, so the system is probed once and threads that arrive together wait
    // for that one result.
    static const Mode best = RunningOnWine() ? Mode::ChainWhileAlone : Mode::Ecb;
    return best;
}

WinZipAesCtr::WinZipAesCtr(std::span<const uint8_t> key, Mode mode)
    : mode_(mode),
      ecb_(KeyFor(key, mode != Mode::CbcChain, BCRYPT_CHAIN_MODE_ECB)),
      chain_(KeyFor(key, mode != Mode::Ecb, BCRYPT_CHAIN_MODE_CBC)) {
    // NextStream writes just the low 8 bytes of each 16-byte counter block; the high halves get
    // their zeros here and keep them.
    std::memset(counters_, 0, sizeof counters_);
    // Counted last: if making a key throws, the destructor does not run, and an earlier increment
    // would never be taken back.
    if (mode_ == Mode::ChainWhileAlone) ++streamsSharingTheChoice;
}

WinZipAesCtr::~WinZipAesCtr() {
    if (mode_ == Mode::ChainWhileAlone) --streamsSharingTheChoice;
}

void WinZipAesCtr::NextStream() {
    // The first batch holds counters 1 to 256, the second starts at 257.
    for (size_t block = 0; block < kStreamBlocks; ++block, ++counter_)
        std::memcpy(counters_ + block * kBlock, &counter_, sizeof counter_);  // little-endian, as WinZip counts
    // The chain's last output stays what the chain key last gave, however many batches went
    // through ECB in between.
    const bool chain = mode_ == Mode::CbcChain || (mode_ == Mode::ChainWhileAlone && streamsSharingTheChoice == 1);
    if (chain)
        EncryptCountersThroughChain();
    else
        EncryptCounters();
    used_ = 0;
}

void WinZipAesCtr::EncryptCounters() {
    ULONG made = 0;
    CheckCng(::BCryptEncrypt(ecb_.key.get(), counters_, sizeof counters_, nullptr, nullptr, 0, stream_, sizeof stream_,
                             &made, 0),
             FailureKind::CngAesEncrypt);
    if (made != sizeof stream_) throw UnpackError(FailureKind::AesStreamShort);
}

void WinZipAesCtr::EncryptCountersThroughChain() {
    for (size_t block = 0; block < kStreamBlocks; ++block) {
        // CBC encrypts (input XOR the last output); the XOR here cancels the chain's.
        uint8_t input[kBlock];
        // The chain computes E(input ^ last) = E(counter ^ last ^ last) = E(counter). For the
        // first block both chainLast_ and the vector are zero, so they agree from the start.
        for (size_t i = 0; i < kBlock; ++i) input[i] = counters_[block * kBlock + i] ^ chainLast_[i];
        uint8_t* const out = stream_ + block * kBlock;
        ULONG made = 0;
        CheckCng(::BCryptEncrypt(chain_.key.get(), input, kBlock, nullptr, chainVector_, kBlock, out, kBlock, &made, 0),
                 FailureKind::CngAesEncrypt);
        if (made != kBlock) throw UnpackError(FailureKind::AesStreamShort);
        std::memcpy(chainLast_, out, kBlock);
    }
}

void WinZipAesCtr::Apply(uint8_t* data, size_t count) {
    while (count > 0) {
        // used_ starts at the full size, so the first call lands here too. From a fresh object,
        // 5000 bytes take 4096 from one batch and 904 from the next, and the following call goes
        // on at offset 904.
        if (used_ == sizeof stream_) NextStream();
        const size_t part = std::min(count, sizeof stream_ - used_);
        for (size_t i = 0; i < part; ++i) data[i] ^= stream_[used_ + i];
        used_ += part;
        data += part;
        count -= part;
    }
}

}  // namespace tolvane::archiver::crypto
