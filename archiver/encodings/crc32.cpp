// Relies on: little-endian loads for slice-by-16 (every processor the archiver runs on);
// PCLMULQDQ folding after Intel's "Fast CRC Computation for Generic Polynomials Using
// PCLMULQDQ" (the constants are x^n mod P for the fold distances, bit-reflected), used only
// where cpuid says the instruction is there.
#include "archiver/encodings/crc32.h"

#include <array>
#include <bit>
#include <cstring>

#include "archiver/encodings/simd_level.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TOLVANE_ENCODINGS_X86 1
#endif

namespace tolvane::archiver::encodings {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

using Tables = std::array<std::array<uint32_t, 256>, 16>;

constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ kPolynomial : c >> 1;
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
        for (int k = 1; k < 16; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}
constexpr Tables kTables = MakeTables();

uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    static_assert(std::endian::native == std::endian::little);
    return v;
}

// On the inverted register.
uint32_t TablesRaw(uint32_t c, const uint8_t* p, size_t n) {
    for (; n >= 16; n -= 16, p += 16) {
        const uint32_t a = Load32(p) ^ c, b = Load32(p + 4), d = Load32(p + 8), e = Load32(p + 12);
        c = kTables[15][a & 0xFF] ^ kTables[14][(a >> 8) & 0xFF] ^ kTables[13][(a >> 16) & 0xFF] ^ kTables[12][a >> 24] ^
            kTables[11][b & 0xFF] ^ kTables[10][(b >> 8) & 0xFF] ^ kTables[9][(b >> 16) & 0xFF] ^ kTables[8][b >> 24] ^
            kTables[7][d & 0xFF] ^ kTables[6][(d >> 8) & 0xFF] ^ kTables[5][(d >> 16) & 0xFF] ^ kTables[4][d >> 24] ^
            kTables[3][e & 0xFF] ^ kTables[2][(e >> 8) & 0xFF] ^ kTables[1][(e >> 16) & 0xFF] ^ kTables[0][e >> 24];
    }
    for (; n; --n) c = (c >> 8) ^ kTables[0][(c ^ *p++) & 0xFF];
    return c;
}

#if TOLVANE_ENCODINGS_X86
__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x times the fold constant's two halves, plus the next 16 bytes.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Four 128-bit lanes folded 64 bytes at a time, then into one lane, 16 bytes at a time,
// then reduced to 32 bits (Barrett). Takes n >= 64, a multiple of 16; on the inverted
// register.
// With lanesOnly, p holds four lanes already folded (the wide kernel's), which are
// only joined and reduced.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldingRaw(uint32_t crc, const uint8_t* p, size_t n, bool lanesOnly) {
    alignas(16) static const uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const uint64_t poly[] = {0x01db710641, 0x01f7011641};
    __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
    p += 64;
    n -= 64;
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    for (; n >= 64 && !lanesOnly; n -= 64, p += 64) {
        x1 = Fold(x1, k, Load(p));
        x2 = Fold(x2, k, Load(p + 16));
        x3 = Fold(x3, k, Load(p + 32));
        x4 = Fold(x4, k, Load(p + 48));
    }
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    x1 = Fold(x1, k, x2);
    x1 = Fold(x1, k, x3);
    x1 = Fold(x1, k, x4);
    for (; n >= 16; n -= 16, p += 16) x1 = Fold(x1, k, Load(p));

    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k, 0x10));
    const __m128i k5 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k5, 0x00), _mm_srli_si128(x, 4));
    const __m128i mu = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), mu, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), mu, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

// x^n mod P bit-reflected and shifted left once, as the folding constants are given: a
// lane of 64 bits times x^(D + 32) and its other half times x^(D - 32) move 128 bits D
// bits on.
constexpr uint64_t FoldConstant(unsigned n) {
    uint64_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r >> 32) r ^= 0x104C11DB7ull;
    }
    uint64_t reflected = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (r & (uint64_t{1} << bit)) reflected |= uint64_t{1} << (31 - bit);
    return reflected << 1;
}
static_assert(FoldConstant(4 * 128 + 32) == 0x0154442bd4 && FoldConstant(128 - 32) == 0x00ccaa009e);

// Four 512-bit lanes, 256 bytes a step, folded into one, then into the 128-bit tail above
// (as its four lanes). Takes n >= 256, a multiple of 64; on the inverted register.
__attribute__((target("vpclmulqdq,avx512f,avx512vl,pclmul,sse4.1"))) inline __m512i Fold512(__m512i x, __m512i k,
                                                                                              __m512i next) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), next,
                                     0x96);
}

__attribute__((target("vpclmulqdq,avx512f,avx512vl,pclmul,sse4.1"))) uint32_t WideFoldingRaw(uint32_t crc,
                                                                                              const uint8_t* p,
                                                                                              size_t n) {
    constexpr long long k2048a = static_cast<long long>(FoldConstant(2048 + 32));
    constexpr long long k2048b = static_cast<long long>(FoldConstant(2048 - 32));
    constexpr long long k512a = static_cast<long long>(FoldConstant(512 + 32));
    constexpr long long k512b = static_cast<long long>(FoldConstant(512 - 32));
    const __m512i by2048 = _mm512_set4_epi64(k2048b, k2048a, k2048b, k2048a);
    const __m512i by512 = _mm512_set4_epi64(k512b, k512a, k512b, k512a);
    __m512i z0 = _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_castsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
    __m512i z1 = _mm512_loadu_si512(p + 64), z2 = _mm512_loadu_si512(p + 128), z3 = _mm512_loadu_si512(p + 192);
    p += 256;
    n -= 256;
    for (; n >= 256; n -= 256, p += 256) {
        z0 = Fold512(z0, by2048, _mm512_loadu_si512(p));
        z1 = Fold512(z1, by2048, _mm512_loadu_si512(p + 64));
        z2 = Fold512(z2, by2048, _mm512_loadu_si512(p + 128));
        z3 = Fold512(z3, by2048, _mm512_loadu_si512(p + 192));
    }
    z0 = Fold512(z0, by512, z1);
    z0 = Fold512(z0, by512, z2);
    z0 = Fold512(z0, by512, z3);
    for (; n >= 64; n -= 64, p += 64) z0 = Fold512(z0, by512, _mm512_loadu_si512(p));
    // The four 128-bit lanes, the first the earliest, are the 64 bytes the tail begins with.
    alignas(64) uint8_t lanes[64];
    _mm512_store_si512(lanes, z0);
    return FoldingRaw(0, lanes, 64, true);
}

bool HasWideFolding() {
    static const bool has = [] {
        __builtin_cpu_init();
        return HasPclmul() && BestSimd() == SimdLevel::Avx512 && __builtin_cpu_supports("vpclmulqdq");
    }();
    return has;
}

uint32_t FoldingCrc(uint32_t c, const uint8_t* p, size_t n) {
    if (n < 64) return TablesRaw(c, p, n);
    if (n >= 512 && HasWideFolding()) {
        const size_t folded = n & ~size_t{63};
        c = WideFoldingRaw(c, p, folded);
        p += folded;
        n -= folded;
        return TablesRaw(c, p, n);
    }
    const size_t folded = n & ~size_t{15};
    c = FoldingRaw(c, p, folded, false);
    return TablesRaw(c, p + folded, n - folded);
}
#endif

// x^(2^k) mod P, k = 0..31, for combining.
constexpr uint32_t MultiplyModP(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t m = 1u << 31; m; m >>= 1) {
        if (a & m) product ^= b;
        b = b & 1 ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
}

constexpr std::array<uint32_t, 32> MakePowers() {
    std::array<uint32_t, 32> powers{};
    uint32_t p = 1u << 30;  // x^1
    for (auto& power : powers) {
        power = p;
        p = MultiplyModP(p, p);
    }
    return powers;
}
constexpr std::array<uint32_t, 32> kPowers = MakePowers();

}  // namespace

bool Crc32KernelUsable(Crc32Kernel kernel) {
#if TOLVANE_ENCODINGS_X86
    return kernel == Crc32Kernel::Tables || HasPclmul();
#else
    return kernel == Crc32Kernel::Tables;
#endif
}

uint32_t Crc32With(Crc32Kernel kernel, uint32_t crc, std::span<const uint8_t> data) {
#if TOLVANE_ENCODINGS_X86
    if (kernel == Crc32Kernel::Folding && HasPclmul()) return ~FoldingCrc(~crc, data.data(), data.size());
#endif
    (void)kernel;
    return ~TablesRaw(~crc, data.data(), data.size());
}

uint32_t Crc32(uint32_t crc, std::span<const uint8_t> data) {
    static const Crc32Kernel best = HasPclmul() ? Crc32Kernel::Folding : Crc32Kernel::Tables;
    return Crc32With(best, crc, data);
}

uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB) {
    // crcA times x^(8 * lengthB), mod P: the register after lengthB zero bytes, less the
    // inversions, which cancel.
    uint32_t shift = 1u << 31;  // x^0
    unsigned k = 3;             // 8 = 2^3 bits a byte
    for (uint64_t n = lengthB; n; n >>= 1, ++k)
        if (n & 1) shift = MultiplyModP(kPowers[k & 31], shift);
    return MultiplyModP(shift, crcA) ^ crcB;
}

}  // namespace tolvane::archiver::encodings
