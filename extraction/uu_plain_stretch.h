#pragma once
// Stretches of text in which the uuencode detector has nothing to look at, for its quiet
// blocks. In the text of a news message nearly every block is one in which the line
// breaks only move the line's state along, and over a run of such blocks the state
// after it follows from the state before it: inside a line that a line feed has split
// only a carriage return changes it, in lines that none has split nothing does. The block
// search of uu_byte_search.h finds every break of a block; these only ask whether a step
// of 128 bytes holds a byte that matters, in a few instructions per 32 bytes, and look
// closer only at a step where one may.
//
// Each reads the byte before `at` (at[-1] must be readable) and gives the end of the run of
// steps from `at` that hold none of the bytes it looks for: a multiple of kStretchStep
// from `at`, `at` itself when the first step holds one. They may stop early, never late.

#include <cstddef>

#include "extraction/uu_byte_search.h"

namespace tolvane::uu {

inline constexpr std::size_t kStretchStep = 128;

// "begin ", the text a begin line starts with (archiver/uu/begin_line.h).
inline constexpr char kBeginText[] = "begin ";
inline constexpr std::size_t kBeginTextLength = sizeof kBeginText - 1;

#if defined(TOLVANE_UU_HAVE_AVX2_SCAN)

namespace stretch {

inline constexpr std::size_t kVector = 32;

__attribute__((target("avx2"), always_inline)) inline __m256i Load(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

__attribute__((target("avx2"), always_inline)) inline __m256i Bytes(unsigned char value) {
    return _mm256_set1_epi8(static_cast<char>(value));
}

// A pair of bytes as a 16-bit word, the first byte in the low half.
__attribute__((target("avx2"), always_inline)) inline __m256i Pairs(unsigned char first, unsigned char second) {
    return _mm256_set1_epi16(static_cast<short>(first | second << 8));
}

// Whether any byte of the step from `at` has its top bit set.
__attribute__((target("avx2"), always_inline)) inline bool AnyHighByte(const char* at) {
    __m256i any = _mm256_setzero_si256();
    for (std::size_t i = 0; i < kStretchStep; i += kVector) any = _mm256_or_si256(any, Load(at + i));
    return !_mm256_testz_si256(any, Bytes(0x80));
}

// A piece can be a begin line only when it starts with all of "begin ": at the first
// other byte it is settled, or, at a break, ended short. Of the step's bytes in `starts`
// (the 'b's that start a piece), those that "egin " follows; in the step's last 32 bytes
// all of them when the bytes after the step are not there to read.
__attribute__((target("avx2"), always_inline)) inline __m256i PiecesThatMayBegin(const char* at, std::size_t i,
                                                                                __m256i starts, bool tailReadable) {
    if (i + kVector < kStretchStep || tailReadable) {
        for (std::size_t k = 1; k < kBeginTextLength; ++k)
            starts = _mm256_and_si256(starts, _mm256_cmpeq_epi8(Load(at + i + k), Bytes(kBeginText[k])));
    }
    return starts;
}

// Whether the bytes after a step are there for PiecesThatMayBegin to read.
inline bool TailReadable(const char* at, const char* end) {
    return static_cast<std::size_t>(end - at) >= kStretchStep + kBeginTextLength - 1;
}

// The exact look at a step the quick test flagged, inside a split line; the top bits are
// the caller's. Not inlined: the quick test's loop has no register to spare for it.
__attribute__((target("avx2"), noinline)) inline bool SplitLineStepIsPlain(const char* at, bool tailReadable) {
    __m256i found = _mm256_setzero_si256();
    for (std::size_t i = 0; i < kStretchStep; i += kVector) {
        const __m256i here = Load(at + i);
        const __m256i afterLf = _mm256_cmpeq_epi8(Load(at + i - 1), Bytes(kLineFeed));
        const __m256i starts = _mm256_and_si256(afterLf, _mm256_cmpeq_epi8(here, Bytes('b')));
        found = _mm256_or_si256(found, _mm256_or_si256(_mm256_cmpeq_epi8(here, Bytes(kCarriageReturn)),
                                                       _mm256_cmpeq_epi8(here, Bytes(kEndOfInput))));
        found = _mm256_or_si256(found, PiecesThatMayBegin(at, i, starts, tailReadable));
    }
    return _mm256_testz_si256(found, found);
}

// The exact look at a step the quick test flagged, in lines no line feed has split; the
// top bits are the caller's. Not inlined, as above.
__attribute__((target("avx2"), noinline)) inline bool UnsplitLineStepIsPlain(const char* at, bool tailReadable) {
    __m256i found = _mm256_setzero_si256();
    for (std::size_t i = 0; i < kStretchStep; i += kVector) {
        const __m256i here = Load(at + i);
        const __m256i before = Load(at + i - 1);
        const __m256i afterCr = _mm256_cmpeq_epi8(before, Bytes(kCarriageReturn));
        const __m256i afterBreak = _mm256_or_si256(afterCr, _mm256_cmpeq_epi8(before, Bytes(kLineFeed)));
        const __m256i starts = _mm256_and_si256(afterBreak, _mm256_cmpeq_epi8(here, Bytes('b')));
        found = _mm256_or_si256(found, _mm256_andnot_si256(afterCr, _mm256_cmpeq_epi8(here, Bytes(kLineFeed))));
        found = _mm256_or_si256(found, _mm256_cmpeq_epi8(here, Bytes(kEndOfInput)));
        found = _mm256_or_si256(found, PiecesThatMayBegin(at, i, starts, tailReadable));
    }
    return _mm256_testz_si256(found, found);
}

}  // namespace stretch

// Inside a line that a line feed has split, where a line feed changes nothing. A step
// ends the stretch when it holds a carriage return (the line's end), a code 26, a piece
// that starts "begin " (it may be a begin line), or, with highBytesStop, a byte from 0x80
// up (a lead byte may hide the byte after it). The quick test finds a carriage return and
// code 26 with the bytes between them, 11 to 25, which text hardly holds, and every 'b'
// right after a line feed; only a step it flags is looked at closer.
template <bool highBytesStop>
__attribute__((target("avx2"))) const char* SplitLineStretchAvx2(const char* at, const char* const end) {
    // Bytes 11 to 26, less 11, are the only ones below 16 (as bytes without sign).
    const __m256i eleven = stretch::Bytes(11);
    const __m256i fifteen = stretch::Bytes(15);
    const __m256i pieceOfB = stretch::Pairs(kLineFeed, 'b');
    for (; static_cast<std::size_t>(end - at) >= kStretchStep; at += kStretchStep) {
        __m256i lowest = stretch::Bytes(0xFF);
        __m256i found = _mm256_setzero_si256();
        for (std::size_t i = 0; i < kStretchStep; i += stretch::kVector) {
            const __m256i here = stretch::Load(at + i);
            lowest = _mm256_min_epu8(lowest, _mm256_sub_epi8(here, eleven));
            // A line feed and a 'b' as a pair at an even and at an odd offset.
            found = _mm256_or_si256(found, _mm256_or_si256(_mm256_cmpeq_epi16(here, pieceOfB),
                                                           _mm256_cmpeq_epi16(stretch::Load(at + i - 1), pieceOfB)));
        }
        found = _mm256_or_si256(found, _mm256_cmpeq_epi8(_mm256_min_epu8(lowest, fifteen), lowest));
        if (highBytesStop && stretch::AnyHighByte(at)) break;
        if (!_mm256_testz_si256(found, found) && !stretch::SplitLineStepIsPlain(at, stretch::TailReadable(at, end)))
            break;
    }
    return at;
}

// In lines that no line feed has split, where a carriage return only ends a line. A step
// ends the stretch when it holds a code 26, a line feed that does not come right after a
// carriage return (it would split the line), a piece that starts "begin " after a line
// feed or a carriage return, or, with highBytesStop, a byte from 0x80 up. The quick test
// takes every 'b' after a line feed and every carriage return without a line feed after
// it; only a step it flags is looked at closer.
template <bool highBytesStop>
__attribute__((target("avx2"))) const char* UnsplitLineStretchAvx2(const char* at, const char* const end) {
    const __m256i lineFeed = stretch::Bytes(kLineFeed);
    const __m256i carriageReturn = stretch::Bytes(kCarriageReturn);
    const __m256i endOfInput = stretch::Bytes(kEndOfInput);
    const __m256i pieceOfB = stretch::Pairs(kLineFeed, 'b');
    for (; static_cast<std::size_t>(end - at) >= kStretchStep; at += kStretchStep) {
        __m256i found = _mm256_setzero_si256();
        for (std::size_t i = 0; i < kStretchStep; i += stretch::kVector) {
            const __m256i here = stretch::Load(at + i);
            const __m256i before = stretch::Load(at + i - 1);
            // A line feed without a carriage return before it, or a carriage return without a
            // line feed after it (then a 'b' may follow it).
            found = _mm256_or_si256(found, _mm256_xor_si256(_mm256_cmpeq_epi8(here, lineFeed),
                                                            _mm256_cmpeq_epi8(before, carriageReturn)));
            found = _mm256_or_si256(found, _mm256_or_si256(_mm256_cmpeq_epi16(here, pieceOfB),
                                                           _mm256_cmpeq_epi16(before, pieceOfB)));
            found = _mm256_or_si256(found, _mm256_cmpeq_epi8(here, endOfInput));
        }
        if (highBytesStop && stretch::AnyHighByte(at)) break;
        if (!_mm256_testz_si256(found, found) && !stretch::UnsplitLineStepIsPlain(at, stretch::TailReadable(at, end)))
            break;
    }
    return at;
}

#endif

}  // namespace tolvane::uu
