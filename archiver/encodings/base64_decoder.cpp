// Relies on: the careful path deciding every character; the vector kernels (SSSE3, AVX2,
// after Muła and Lemire's "Faster Base64 Encoding and Decoding using AVX2 Instructions")
// take only whole runs of alphabet characters from a group's start, which decode alike
// either way, so every level gives the same bytes (the fuzz target checks it).
#include "archiver/encodings/base64_decoder.h"

#include <algorithm>
#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TOLVANE_ENCODINGS_X86 1
#endif

namespace tolvane::archiver::encodings {
namespace {

// All above 63, the highest character value, so a single test for less than 64 picks out the
// alphabet.
constexpr uint8_t kBlank = 0x40, kPad = 0x41, kStray = 0x42;

constexpr std::array<uint8_t, 256> MakeTable() {
    std::array<uint8_t, 256> table{};
    // Everything starts as stray; the alphabet, blanks and padding then overwrite their own
    // entries.
    for (auto& entry : table) entry = kStray;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(alphabet[i])] = i;
    table[' '] = table['\t'] = table['\r'] = table['\n'] = kBlank;
    table['='] = kPad;
    return table;
}
constexpr std::array<uint8_t, 256> kValue = MakeTable();

#if TOLVANE_ENCODINGS_X86
// Sixteen characters to twelve bytes, or false when one is not of the alphabet. Writes 16.
__attribute__((target("ssse3"))) inline bool Decode16(const uint8_t* in, uint8_t* out) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    // Each table gives a set of bits for one nibble of the character, and a character is in the
    // alphabet when its two sets share none. 'A' (0x41) gives 0x11 and 0x04, which pass; '='
    // (0x3D) gives 0x1B and 0x02, which share 0x02. Bytes from 0x80 up share 0x10.
    const __m128i lowNibbleFlags =
        _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i highNibbleFlags =
        _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m128i offsets = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    // The shift works on 32-bit lanes, so the mask must drop the bits that come in from the
    // neighbouring byte.
    const __m128i high = _mm_and_si128(_mm_srli_epi32(x, 4), nibble);
    const __m128i flags = _mm_and_si128(_mm_shuffle_epi8(lowNibbleFlags, _mm_and_si128(x, nibble)),
                                        _mm_shuffle_epi8(highNibbleFlags, high));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(flags, _mm_setzero_si128())) != 0xFFFF) return false;
    const __m128i slash = _mm_cmpeq_epi8(x, _mm_set1_epi8('/'));
    // The high nibble picks what to add: 'A' - 65 is 0, 'a' - 71 is 26, '0' + 4 is 52, '+' + 19 is
    // 62. '/' shares its high nibble with '+', so the comparison's -1 moves it to entry 1: 47 + 16
    // is 63.
    const __m128i values = _mm_add_epi8(x, _mm_shuffle_epi8(offsets, _mm_add_epi8(slash, high)));
    // Joins neighbours as first * 64 + second, then the pairs as first * 4096 + second, leaving 24
    // bits in each 32-bit lane. "TWFu" is 19, 22, 5, 46, then 1238 and 366, then 0x4D616E.
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    // The lanes are little-endian, so each one's three bytes are reversed, and the four groups are
    // closed up into 12 bytes with zeros after them.
    const __m128i bytes = _mm_shuffle_epi8(groups, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    return true;
}

__attribute__((target("ssse3"))) size_t RunSsse3(const uint8_t*& in, const uint8_t* end, uint8_t* out) {
    uint8_t* const start = out;
    // A block with any other character is left whole, with in still at its start, for
    // DecodeCareful to go through.
    while (end - in >= 16 && Decode16(in, out)) {
        in += 16;
        out += 12;
    }
    return static_cast<size_t>(out - start);
}

__attribute__((target("avx2"))) size_t RunAvx2(const uint8_t*& in, const uint8_t* end, uint8_t* out) {
    const __m256i lowNibbleFlags = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                                    0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                                    0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highNibbleFlags = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                                     0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                                     0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i offsets = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                                             -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10, 9,
                                           8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i nibble = _mm256_set1_epi8(0x0F), slashes = _mm256_set1_epi8('/');
    uint8_t* const start = out;
    while (end - in >= 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(x, 4), nibble);
        const __m256i flags = _mm256_and_si256(_mm256_shuffle_epi8(lowNibbleFlags, _mm256_and_si256(x, nibble)),
                                               _mm256_shuffle_epi8(highNibbleFlags, high));
        // One other character stops the 32-byte loop, but RunSsse3 may still take the first 16 of
        // them.
        if (!_mm256_testz_si256(flags, flags)) break;
        const __m256i slash = _mm256_cmpeq_epi8(x, slashes);
        const __m256i values = _mm256_add_epi8(x, _mm256_shuffle_epi8(offsets, _mm256_add_epi8(slash, high)));
        const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
        const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i bytes = _mm256_shuffle_epi8(groups, order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
        // The shuffle works within each 128-bit half, so each half holds 12 bytes and 4 zeros;
        // this store covers the first one's zeros.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(bytes, 1));
        in += 32;
        out += 24;
    }
    return static_cast<size_t>(out - start) + RunSsse3(in, end, out);
}
#endif

}  // namespace

Base64Decoder::Base64Decoder(SimdLevel simd) : simd_(Usable(simd)) {}

// Goes character by character, moving in along and returning the bytes written. The unfinished
// group stays in bits_, inGroup_ and pads_, so input may be split anywhere between calls.
// untilGroupStart stops it after a full group, where a kernel can take over.
size_t Base64Decoder::DecodeCareful(const uint8_t*& in, const uint8_t* end, uint8_t* out, bool untilGroupStart) {
    uint8_t* const start = out;
    while (in < end) {
        if (ended_) {
            // Past the final padding nothing is decoded, and just alphabet characters count as a
            // defect.
            for (; in < end; ++in) defects_.afterEnd += kValue[*in] < 64;
            break;
        }
        const uint8_t value = kValue[*in++];
        if (value < 64) {
            // A lone '=' after two characters does not close the group; a character following it
            // drops that padding from the count.
            pads_ = 0;
            bits_ = bits_ << 6 | value;
            if (++inGroup_ == 4) {
                out[0] = static_cast<uint8_t>(bits_ >> 16);
                out[1] = static_cast<uint8_t>(bits_ >> 8);
                out[2] = static_cast<uint8_t>(bits_);
                out += 3;
                inGroup_ = 0;
                bits_ = 0;
                if (untilGroupStart) break;
            }
        } else if (value == kPad) {
            // Two characters need two pads and three need one. pads_ grows only when the group
            // holds at least two characters.
            if (inGroup_ >= 2 && inGroup_ + ++pads_ >= 4) {
                // The group's bytes: two characters make one, three make two.
                out[0] = static_cast<uint8_t>(bits_ >> (inGroup_ == 2 ? 4 : 10));
                // Three characters hold 18 bits, the lowest 2 of them unused: "TWE=" gives
                // 0x13584, whose shifts by 10 and 2 make 0x4D and 0x61.
                if (inGroup_ == 3) out[1] = static_cast<uint8_t>(bits_ >> 2);
                out += inGroup_ - 1;
                inGroup_ = 0;
                bits_ = 0;
                ended_ = true;
            } else if (inGroup_ < 2) {
                // The group is kept as it is, so a character already held still counts towards it.
                ++defects_.strayPadding;
            }
        } else if (value == kStray) {
            // Skipped without breaking the group. Blanks match no branch, so they are passed over
            // uncounted.
            ++defects_.strayCharacters;
        }
    }
    return static_cast<size_t>(out - start);
}

size_t Base64Decoder::Decode(std::span<const uint8_t> input, uint8_t* out) {
    const uint8_t* in = input.data();
    const uint8_t* const end = in + input.size();
    uint8_t* o = out;
#if TOLVANE_ENCODINGS_X86
    // The kernels store 16 bytes for every 12, and only where 32 input bytes lie ahead,
    // which keeps the stores within MaxOutput.
    if (simd_ >= SimdLevel::Ssse3) {
        while (in < end) {
            // The kernels know nothing of a partial group or of the end, so both are ruled out
            // first.
            if (inGroup_ == 0 && !ended_ && end - in >= 32)
                o += simd_ >= SimdLevel::Avx2 ? RunAvx2(in, end, o) : RunSsse3(in, end, o);
            // Up to the next group's start, then the kernel again.
            const uint8_t* const stop = in + std::min<size_t>(static_cast<size_t>(end - in), 64);
            // With lines of 76 characters a kernel takes 64, the other 12 come through here a
            // group at a time, and the group after them steps over the line break.
            o += DecodeCareful(in, stop, o, true);
        }
        return static_cast<size_t>(o - out);
    }
#endif
    o += DecodeCareful(in, end, o, false);
    return static_cast<size_t>(o - out);
}

// Closes input that stopped inside a group without its padding. After padding or at a group's
// start there is nothing to write and no defect.
size_t Base64Decoder::Finish(uint8_t* out) {
    if (ended_ || inGroup_ == 0) return 0;
    defects_.truncated = true;
    size_t written = 0;
    // A single character left over has 6 bits, too few for a byte, so it sets truncated and writes
    // nothing.
    if (inGroup_ >= 2) {
        out[0] = static_cast<uint8_t>(bits_ >> (inGroup_ == 2 ? 4 : 10));
        if (inGroup_ == 3) out[1] = static_cast<uint8_t>(bits_ >> 2);
        written = inGroup_ - 1;
    }
    inGroup_ = 0;
    bits_ = 0;
    // A second Finish then returns 0, and characters decoded later count as after the end.
    ended_ = true;
    return written;
}

}  // namespace tolvane::archiver::encodings
