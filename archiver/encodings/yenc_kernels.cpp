// Relies on: x86's unaligned vector loads and stores; the instruction sets each kernel's
// target attribute names, chosen at run time by the decoder (simd_level.h), so the
// i686 build runs on a processor without SSE2. Every kernel takes only the blocks the
// careful path would decode the same way (yenc_kernels.h's Plan), so every level gives
// the same bytes, which the fuzz target checks.
#include "archiver/encodings/yenc_kernels.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TOLVANE_ENCODINGS_X86 1
#endif

namespace tolvane::archiver::encodings::yenc {
namespace {

constexpr std::array<bool, 256> MakeSpecial() {
    std::array<bool, 256> special{};
    special['='] = special['\r'] = special['\n'] = true;
    return special;
}
constexpr std::array<bool, 256> kSpecial = MakeSpecial();

bool IsLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

}  // namespace

void Careful(Run& run) {
    const uint8_t* in = run.in;
    const uint8_t* const end = run.end;
    uint8_t* out = run.out;
    State state = run.state;
    while (in < end) {
        switch (state) {
            case State::Inside: {
                while (in < end && !kSpecial[*in]) *out++ = static_cast<uint8_t>(*in++ - 42);
                if (in == end) break;
                state = *in++ == '=' ? State::Escape : State::LineStart;
                break;
            }
            case State::Escape:
            case State::LineStartEq: {
                const uint8_t c = *in++;
                if (state == State::LineStartEq && c == 'y') {
                    run.stop = YencStop::Keyword;
                    state = State::LineStart;
                    goto done;
                }
                run.escapedLineEnds += IsLineEnd(c);
                *out++ = static_cast<uint8_t>(c - 106);
                state = State::Inside;
                break;
            }
            case State::LineStart: {
                const uint8_t c = *in;
                if (IsLineEnd(c)) {
                    ++in;
                } else if (c == '=') {
                    run.lineStart = in++;
                    state = State::LineStartEq;
                } else if (c == '.' && run.undoDotStuffing) {
                    run.lineStart = in++;
                    state = State::LineStartDot;
                } else {
                    state = State::Inside;
                }
                break;
            }
            case State::LineStartDot: {
                const uint8_t c = *in;
                if (IsLineEnd(c)) {
                    run.stop = YencStop::ArticleEnd;
                    state = State::LineStart;
                    goto done;
                }
                if (c == '=') {
                    ++in;
                    state = State::LineStartEq;
                } else {
                    state = State::Inside;  // the stuffed dot is gone; this byte is data
                }
                break;
            }
        }
    }
done:
    run.in = in;
    run.out = out;
    run.state = state;
}

#if TOLVANE_ENCODINGS_X86
namespace {

// For each mask of eight bytes, the positions of the set bits in order, as a shuffle.
constexpr std::array<uint64_t, 256> MakeCompactTable() {
    std::array<uint64_t, 256> table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        uint64_t shuffle = 0;
        unsigned at = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            if (mask & (1u << bit)) shuffle |= uint64_t{bit} << (8 * at++);
        for (; at < 8; ++at) shuffle |= uint64_t{0x80} << (8 * at);
        table[mask] = shuffle;
    }
    return table;
}
constexpr std::array<uint64_t, 256> kCompact = MakeCompactTable();
constexpr uint64_t kEight = 0x0808080808080808ull;

bool Ahead(const Run& run) { return static_cast<size_t>(run.end - run.in) >= kBlockAhead; }

// The processor's own prefetcher falls behind this loop on the parts of a large post (the
// kernel ran at 8 GB/s from memory, 14 with this); a prefetch past the input's end is a
// hint that never faults.
constexpr size_t kPrefetchAhead = 8192;

__attribute__((target("sse2"))) inline void PrefetchAhead(const uint8_t* at) {
    _mm_prefetch(reinterpret_cast<const char*>(at) + kPrefetchAhead, _MM_HINT_T0);
}

// A block's 64 bytes loaded into v, and where its escapes, line ends, y's and (when a
// capture's dots are undone) dots lie.
struct Masks {
    uint64_t escapes = 0, ends = 0, ys = 0, dots = 0;
};

// The bytes found in vector k of a block, as bits of the block's mask.
__attribute__((target("sse2"))) inline uint64_t Bits(__m128i found, int k) {
    return uint64_t(uint16_t(_mm_movemask_epi8(found))) << (16 * k);
}

__attribute__((target("sse2"))) inline Masks MasksSse2(const uint8_t* in, bool withDots, __m128i v[4]) {
    const __m128i equals = _mm_set1_epi8('='), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), y = _mm_set1_epi8('y');
    const __m128i dot = _mm_set1_epi8('.');
    Masks masks;
    for (int k = 0; k < 4; ++k) {
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * k));
        masks.escapes |= Bits(_mm_cmpeq_epi8(v[k], equals), k);
        masks.ys |= Bits(_mm_cmpeq_epi8(v[k], y), k);
        masks.ends |= Bits(_mm_or_si128(_mm_cmpeq_epi8(v[k], cr), _mm_cmpeq_epi8(v[k], lf)), k);
        if (withDots) masks.dots |= Bits(_mm_cmpeq_epi8(v[k], dot), k);
    }
    return masks;
}

// SSE2 has no byte shuffle: the values are decoded a vector at a time and the kept runs
// between dropped bytes copied down, a vector at a time (over-copying within the slack).
__attribute__((target("sse2"))) void KernelSse2(Run& caller) {
    // A copy in registers: the output stores could otherwise alias the caller's fields.
    Run run = caller;
    Carry carry = CarryOf(run.state);
    const __m128i bias = _mm_set1_epi8(42);
    alignas(16) uint8_t values[kBlock + 16];
    while (Ahead(run)) {
        PrefetchAhead(run.in);
        __m128i v[4];
        BlockPlan plan;
        const Masks masks = MasksSse2(run.in, run.undoDotStuffing, v);
        if (!Plan(masks.escapes, masks.ends, masks.ys, masks.dots, carry, plan)) break;
        for (int k = 0; k < 4; ++k) {
            __m128i x = _mm_sub_epi8(v[k], bias);
            if (plan.escaped) {
                // The escaped bytes' bits spread to bytes: each byte picks its bit of the mask.
                const uint16_t bits = uint16_t(plan.escaped >> (16 * k));
                const __m128i lanes = _mm_unpacklo_epi64(_mm_set1_epi8(char(bits & 0xFF)), _mm_set1_epi8(char(bits >> 8)));
                const __m128i select = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
                const __m128i on = _mm_cmpeq_epi8(_mm_and_si128(lanes, select), select);
                x = _mm_sub_epi8(x, _mm_and_si128(on, _mm_set1_epi8(64)));
            }
            _mm_store_si128(reinterpret_cast<__m128i*>(values + 16 * k), x);
        }
        uint8_t* out = run.out;
        uint64_t dropped = ~plan.keep;
        size_t from = 0;
        while (true) {
            const size_t to = dropped ? static_cast<size_t>(__builtin_ctzll(dropped)) : kBlock;
            for (size_t k = from; k < to; k += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (k - from)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k)));
            out += to - from;
            if (!dropped) break;
            from = to + 1;
            dropped &= dropped - 1;
        }
        run.out = out;
        run.in += kBlock;
        run.escapedLineEnds += plan.escapedLineEnds;
    }
    run.state = StateOf(carry);
    caller = run;
}

// Sixteen bytes' values, the kept ones moved to the front of each half by the shuffle
// table, the two halves stored one after the other.
__attribute__((target("ssse3,popcnt"))) inline uint8_t* Compact16(__m128i x, unsigned keep, uint8_t* out) {
    const unsigned low = keep & 0xFF, high = keep >> 8;
    const __m128i order = _mm_set_epi64x(static_cast<long long>(kCompact[high] + kEight), static_cast<long long>(kCompact[low]));
    const __m128i packed = _mm_shuffle_epi8(x, order);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    out += __builtin_popcount(low);
    _mm_storeh_pd(reinterpret_cast<double*>(out), _mm_castsi128_pd(packed));
    return out + __builtin_popcount(high);
}

__attribute__((target("ssse3,popcnt"))) inline __m128i Spread16(unsigned bits) {
    const __m128i copies = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(bits)),
                                            _mm_set_epi8(1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0));
    const __m128i select = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    return _mm_cmpeq_epi8(_mm_and_si128(copies, select), select);
}

__attribute__((target("ssse3,popcnt"))) void KernelSsse3(Run& caller) {
    // A copy in registers: the output stores could otherwise alias the caller's fields.
    Run run = caller;
    Carry carry = CarryOf(run.state);
    const __m128i bias = _mm_set1_epi8(42), escape = _mm_set1_epi8(64);
    while (Ahead(run)) {
        PrefetchAhead(run.in);
        __m128i v[4];
        BlockPlan plan;
        const Masks masks = MasksSse2(run.in, run.undoDotStuffing, v);
        if (!Plan(masks.escapes, masks.ends, masks.ys, masks.dots, carry, plan)) break;
        uint8_t* out = run.out;
        for (int k = 0; k < 4; ++k) {
            __m128i x = _mm_sub_epi8(v[k], bias);
            x = _mm_sub_epi8(x, _mm_and_si128(Spread16(unsigned(plan.escaped >> (16 * k)) & 0xFFFF), escape));
            out = Compact16(x, unsigned(plan.keep >> (16 * k)) & 0xFFFF, out);
        }
        run.out = out;
        run.in += kBlock;
        run.escapedLineEnds += plan.escapedLineEnds;
    }
    run.state = StateOf(carry);
    caller = run;
}

__attribute__((target("avx2,bmi2,popcnt"))) inline __m256i Spread32(uint32_t bits) {
    const __m256i copies = _mm256_shuffle_epi8(
        _mm256_set1_epi32(static_cast<int>(bits)),
        _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
    const __m256i select = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    return _mm256_cmpeq_epi8(_mm256_and_si256(copies, select), select);
}

__attribute__((target("avx2,bmi2,popcnt"))) inline uint64_t Bits(__m256i x) {
    return uint64_t(uint32_t(_mm256_movemask_epi8(x)));
}

__attribute__((target("avx2,bmi2,popcnt"))) void KernelAvx2(Run& caller) {
    // A copy in registers: the output stores could otherwise alias the caller's fields.
    Run run = caller;
    Carry carry = CarryOf(run.state);
    const __m256i equals = _mm256_set1_epi8('='), cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
    const __m256i y = _mm256_set1_epi8('y');
    const __m256i dot = _mm256_set1_epi8('.'), bias = _mm256_set1_epi8(42), escape = _mm256_set1_epi8(64);
    while (Ahead(run)) {
        PrefetchAhead(run.in);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run.in));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run.in + 32));
        const uint64_t eq = Bits(_mm256_cmpeq_epi8(a, equals)) | Bits(_mm256_cmpeq_epi8(b, equals)) << 32;
        const uint64_t ys = Bits(_mm256_cmpeq_epi8(a, y)) | Bits(_mm256_cmpeq_epi8(b, y)) << 32;
        const uint64_t ends = Bits(_mm256_or_si256(_mm256_cmpeq_epi8(a, cr), _mm256_cmpeq_epi8(a, lf))) |
                              Bits(_mm256_or_si256(_mm256_cmpeq_epi8(b, cr), _mm256_cmpeq_epi8(b, lf))) << 32;
        const uint64_t dots =
            run.undoDotStuffing ? Bits(_mm256_cmpeq_epi8(a, dot)) | Bits(_mm256_cmpeq_epi8(b, dot)) << 32 : 0;
        BlockPlan plan;
        if (!Plan(eq, ends, ys, dots, carry, plan)) break;
        uint8_t* out = run.out;
        const __m256i halves[2] = {a, b};
        for (int k = 0; k < 2; ++k) {
            __m256i x = _mm256_sub_epi8(halves[k], bias);
            x = _mm256_sub_epi8(x, _mm256_and_si256(Spread32(uint32_t(plan.escaped >> (32 * k))), escape));
            const uint32_t keep = uint32_t(plan.keep >> (32 * k));
            const __m256i order = _mm256_setr_epi64x(
                static_cast<long long>(kCompact[keep & 0xFF]), static_cast<long long>(kCompact[(keep >> 8) & 0xFF] + kEight),
                static_cast<long long>(kCompact[(keep >> 16) & 0xFF]), static_cast<long long>(kCompact[keep >> 24] + kEight));
            const __m256i packed = _mm256_shuffle_epi8(x, order);
            const __m128i low = _mm256_castsi256_si128(packed), high = _mm256_extracti128_si256(packed, 1);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), low);
            out += __builtin_popcount(keep & 0xFF);
            _mm_storeh_pd(reinterpret_cast<double*>(out), _mm_castsi128_pd(low));
            out += __builtin_popcount((keep >> 8) & 0xFF);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), high);
            out += __builtin_popcount((keep >> 16) & 0xFF);
            _mm_storeh_pd(reinterpret_cast<double*>(out), _mm_castsi128_pd(high));
            out += __builtin_popcount(keep >> 24);
        }
        run.out = out;
        run.in += kBlock;
        run.escapedLineEnds += plan.escapedLineEnds;
    }
    run.state = StateOf(carry);
    caller = run;
}

// AVX-512 VBMI2 compresses the kept bytes itself; into a register and then stored whole,
// since a compress straight to memory is microcoded and slow on AMD's Zen 4.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,bmi2,popcnt"))) void KernelAvx512(Run& caller) {
    // A copy in registers: the output stores could otherwise alias the caller's fields.
    Run run = caller;
    Carry carry = CarryOf(run.state);
    const __m512i equals = _mm512_set1_epi8('='), cr = _mm512_set1_epi8('\r'), lf = _mm512_set1_epi8('\n');
    const __m512i y = _mm512_set1_epi8('y');
    const __m512i dot = _mm512_set1_epi8('.'), bias = _mm512_set1_epi8(42), escape = _mm512_set1_epi8(64);
    while (Ahead(run)) {
        PrefetchAhead(run.in);
        const __m512i v = _mm512_loadu_si512(run.in);
        const uint64_t eq = _mm512_cmpeq_epi8_mask(v, equals);
        const uint64_t ys = _mm512_cmpeq_epi8_mask(v, y);
        const uint64_t ends = _mm512_cmpeq_epi8_mask(v, cr) | _mm512_cmpeq_epi8_mask(v, lf);
        const uint64_t dots = run.undoDotStuffing ? _mm512_cmpeq_epi8_mask(v, dot) : 0;
        BlockPlan plan;
        if (!Plan(eq, ends, ys, dots, carry, plan)) break;
        __m512i x = _mm512_sub_epi8(v, bias);
        x = _mm512_mask_sub_epi8(x, plan.escaped, x, escape);
        _mm512_storeu_si512(run.out, _mm512_maskz_compress_epi8(plan.keep, x));
        run.out += __builtin_popcountll(plan.keep);
        run.in += kBlock;
        run.escapedLineEnds += plan.escapedLineEnds;
    }
    run.state = StateOf(carry);
    caller = run;
}

}  // namespace

Kernel KernelFor(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar: return nullptr;
        case SimdLevel::Sse2: return KernelSse2;
        case SimdLevel::Ssse3: return KernelSsse3;
        case SimdLevel::Avx2: return KernelAvx2;
        case SimdLevel::Avx512: return KernelAvx512;
    }
    return nullptr;
}
#else
Kernel KernelFor(SimdLevel) { return nullptr; }
#endif

}  // namespace tolvane::archiver::encodings::yenc
