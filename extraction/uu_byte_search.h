#pragma once
// Finding the bytes that can end a line piece (line feed, carriage return, code 26) many at
// a time, for the uuencode detector's fast path.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define TOLVANE_UU_HAVE_AVX2_SCAN 1
#endif

namespace tolvane::uu {

inline constexpr unsigned char kLineFeed = 10;
inline constexpr unsigned char kCarriageReturn = 13;
inline constexpr unsigned char kEndOfInput = 26;
inline constexpr std::size_t kBlockSize = 64;

inline bool IsBreakCandidate(unsigned char byte) {
    return byte == kLineFeed || byte == kCarriageReturn || byte == kEndOfInput;
}

// Word-at-a-time form, for targets without SSE2 (the plain i686 build). Exact for every
// byte, not only the lowest hit.
inline std::uint64_t BreakCandidateMaskPortable(const char* block) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    auto zeroBytes = [](std::uint64_t v) { return ~(((v & low7) + low7) | v | low7); };  // 0x80 per zero byte
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < kBlockSize; i += 8) {
        std::uint64_t v;
        std::memcpy(&v, block + i, sizeof v);
        const std::uint64_t hits =
            zeroBytes(v ^ (ones * kLineFeed)) | zeroBytes(v ^ (ones * kCarriageReturn)) | zeroBytes(v ^ (ones * kEndOfInput));
        // Gather the eight 0x80 flags into eight bits (little-endian: byte 0 is bit 0).
        mask |= (((hits >> 7) * 0x0102040810204080ull) >> 56) << i;
    }
    return mask;
}

#if defined(__SSE2__)
inline std::uint64_t BreakCandidateMaskSse2(const char* block) {
    const __m128i lf = _mm_set1_epi8(static_cast<char>(kLineFeed));
    const __m128i cr = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
    const __m128i eof = _mm_set1_epi8(static_cast<char>(kEndOfInput));
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < kBlockSize; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
        const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, eof));
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << i;
    }
    return mask;
}
#endif

// Bit i set when block[i] is a break candidate, for the kBlockSize bytes from block.
inline std::uint64_t BreakCandidateMask(const char* block) {
#if defined(__SSE2__)
    return BreakCandidateMaskSse2(block);
#else
    return BreakCandidateMaskPortable(block);
#endif
}

// What a block of kBlockSize bytes holds for the detector's block summary: bit i of a mask
// stands for block[i].
struct BlockMasks {
    std::uint64_t lineFeeds;
    std::uint64_t carriageReturns;
    std::uint64_t letterB;  // 'b', the only byte that can start a begin line
    bool stops;             // a code 26, or (when asked for) a byte with its top bit set
};

// Bytes equal to value in the 8 bytes of word, one bit per byte (little-endian: byte 0 is
// bit 0). Exact for every byte.
inline unsigned WordByteMask(std::uint64_t word, unsigned char value) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t v = word ^ (ones * value);
    const std::uint64_t zeros = ~(((v & low7) + low7) | v | low7);  // 0x80 per zero byte
    return static_cast<unsigned>(((zeros >> 7) * 0x0102040810204080ull) >> 56);
}

inline BlockMasks ScanBlockPortable(const char* block, bool highBytesStop) {
    constexpr std::uint64_t high = 0x8080808080808080ull;
    BlockMasks masks{};
    std::uint64_t any26 = 0;
    std::uint64_t highBits = 0;
    for (std::size_t i = 0; i < kBlockSize; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, block + i, sizeof word);
        masks.lineFeeds |= std::uint64_t{WordByteMask(word, kLineFeed)} << i;
        masks.carriageReturns |= std::uint64_t{WordByteMask(word, kCarriageReturn)} << i;
        masks.letterB |= std::uint64_t{WordByteMask(word, 'b')} << i;
        any26 |= WordByteMask(word, kEndOfInput);
        highBits |= word & high;
    }
    masks.stops = any26 != 0 || (highBytesStop && highBits != 0);
    return masks;
}

#if defined(__SSE2__)
inline BlockMasks ScanBlockSse2(const char* block, bool highBytesStop) {
    const __m128i lf = _mm_set1_epi8(static_cast<char>(kLineFeed));
    const __m128i cr = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
    const __m128i eof = _mm_set1_epi8(static_cast<char>(kEndOfInput));
    const __m128i b = _mm_set1_epi8('b');
    auto bits = [](__m128i m, std::size_t at) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << at;
    };
    BlockMasks masks{};
    __m128i any26 = _mm_setzero_si128();
    __m128i all = _mm_setzero_si128();
    for (std::size_t i = 0; i < kBlockSize; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
        masks.lineFeeds |= bits(_mm_cmpeq_epi8(v, lf), i);
        masks.carriageReturns |= bits(_mm_cmpeq_epi8(v, cr), i);
        masks.letterB |= bits(_mm_cmpeq_epi8(v, b), i);
        any26 = _mm_or_si128(any26, _mm_cmpeq_epi8(v, eof));
        all = _mm_or_si128(all, v);
    }
    masks.stops = _mm_movemask_epi8(any26) != 0 || (highBytesStop && _mm_movemask_epi8(all) != 0);
    return masks;
}
#endif

#if defined(TOLVANE_UU_HAVE_AVX2_SCAN)
// The block search built for AVX2 whatever the target's baseline; use it only where
// AvxScanUsable() says so. An object, so that a loop over blocks sets its constants once.
class Avx2BlockScan {
public:
    __attribute__((target("avx2"))) explicit Avx2BlockScan(bool highBytesStop)
        : lf_(_mm256_set1_epi8(static_cast<char>(kLineFeed))),
          cr_(_mm256_set1_epi8(static_cast<char>(kCarriageReturn))),
          eof_(_mm256_set1_epi8(static_cast<char>(kEndOfInput))),
          b_(_mm256_set1_epi8('b')),
          highBytesStop_(highBytesStop) {}

    __attribute__((target("avx2"))) BlockMasks operator()(const char* block) const {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
        BlockMasks masks{};
        masks.lineFeeds = Bits(_mm256_cmpeq_epi8(low, lf_), _mm256_cmpeq_epi8(high, lf_));
        masks.carriageReturns = Bits(_mm256_cmpeq_epi8(low, cr_), _mm256_cmpeq_epi8(high, cr_));
        masks.letterB = Bits(_mm256_cmpeq_epi8(low, b_), _mm256_cmpeq_epi8(high, b_));
        const __m256i any26 = _mm256_or_si256(_mm256_cmpeq_epi8(low, eof_), _mm256_cmpeq_epi8(high, eof_));
        masks.stops = !_mm256_testz_si256(any26, any26) ||
                      (highBytesStop_ && _mm256_movemask_epi8(_mm256_or_si256(low, high)) != 0);
        return masks;
    }

private:
    __attribute__((target("avx2"))) static std::uint64_t Bits(__m256i lowHits, __m256i highHits) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(lowHits))) |
               static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(highHits))) << 32;
    }

    __m256i lf_, cr_, eof_, b_;
    bool highBytesStop_;
};

inline bool AvxScanUsable() { return __builtin_cpu_supports("avx2"); }
#else
inline bool AvxScanUsable() { return false; }
#endif

inline BlockMasks ScanBlock(const char* block, bool highBytesStop) {
#if defined(__SSE2__)
    return ScanBlockSse2(block, highBytesStop);
#else
    return ScanBlockPortable(block, highBytesStop);
#endif
}

// The baseline block search as an object, the form Avx2BlockScan has.
class BlockScan {
public:
    explicit BlockScan(bool highBytesStop) : highBytesStop_(highBytesStop) {}
    BlockMasks operator()(const char* block) const { return ScanBlock(block, highBytesStop_); }

private:
    bool highBytesStop_;
};

// Walks the break candidates of [start, end) in order, one block mask at a time.
class CandidateCursor {
public:
    CandidateCursor(const char* start, const char* end) : block_(start), end_(end) { Load(); }

    // The first candidate at or after from, or end. Calls must not go backwards.
    const char* Next(const char* from) {
        for (;;) {
            const std::size_t offset = from > block_ ? static_cast<std::size_t>(from - block_) : 0;
            if (offset < kBlockSize) {
                mask_ &= ~std::uint64_t{0} << offset;
                if (mask_) return block_ + __builtin_ctzll(mask_);
                block_ += kBlockSize;
            } else {
                block_ = from;
            }
            if (block_ >= end_) return end_;
            Load();
        }
    }

private:
    void Load() {
        if (static_cast<std::size_t>(end_ - block_) >= kBlockSize) {
            mask_ = BreakCandidateMask(block_);
        } else {
            // The last bytes, padded with zeros, which are not candidates.
            char padded[kBlockSize] = {};
            if (end_ > block_) std::memcpy(padded, block_, static_cast<std::size_t>(end_ - block_));
            mask_ = BreakCandidateMask(padded);
        }
    }

    const char* block_;
    const char* end_;
    std::uint64_t mask_ = 0;
};

}  // namespace tolvane::uu
