// Relies on the compiler's cpuid reader (__builtin_cpu_supports), which also checks with
// XGETBV that the operating system saves the AVX and AVX-512 registers: Windows 7 before
// SP1 saves neither, and no Windows 7 saves AVX-512's, so those levels stay off there.
#include "archiver/encodings/simd_level.h"

namespace tolvane::archiver::encodings {
namespace {

#if defined(__x86_64__) || defined(__i386__)
// Read here rather than trusting the runtime's start-up to have run before a static
// initialiser that asks.
SimdLevel ReadBestSimd() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2") &&
        __builtin_cpu_supports("bmi2"))
        return SimdLevel::Avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")) return SimdLevel::Avx2;
    if (__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt")) return SimdLevel::Ssse3;
    if (__builtin_cpu_supports("sse2")) return SimdLevel::Sse2;
    return SimdLevel::Scalar;
}

bool ReadPclmul() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}
#else
SimdLevel ReadBestSimd() { return SimdLevel::Scalar; }
bool ReadPclmul() { return false; }
#endif

}  // namespace

const char* SimdName(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar: return "scalar";
        case SimdLevel::Sse2: return "SSE2";
        case SimdLevel::Ssse3: return "SSSE3";
        case SimdLevel::Avx2: return "AVX2";
        case SimdLevel::Avx512: return "AVX-512";
    }
    return "?";
}

SimdLevel BestSimd() {
    static const SimdLevel best = ReadBestSimd();
    return best;
}

std::vector<SimdLevel> AvailableSimd() {
    std::vector<SimdLevel> levels;
    for (int level = 0; level <= static_cast<int>(BestSimd()); ++level) levels.push_back(static_cast<SimdLevel>(level));
    return levels;
}

SimdLevel Usable(SimdLevel wanted) { return wanted <= BestSimd() ? wanted : BestSimd(); }

bool HasPclmul() {
    static const bool has = ReadPclmul();
    return has;
}

}  // namespace tolvane::archiver::encodings
