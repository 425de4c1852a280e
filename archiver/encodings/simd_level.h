#pragma once
// The instruction sets the decoders' fast paths may use, read from the processor at run
// time: the shipped 32-bit build must run on any processor Windows 7 runs on, so nothing
// past the compiler's baseline (i686 there) is used unless cpuid says it is there and the
// operating system saves its registers.

#include <vector>

namespace tolvane::archiver::encodings {

// In order: each level implies the ones before it.
enum class SimdLevel {
    Scalar,  // plain C++, any processor
    Sse2,
    Ssse3,   // SSSE3's byte shuffle; PCLMULQDQ is looked at on its own for CRC-32
    Avx2,
    Avx512,  // AVX-512 F, BW, VL and VBMI2 (byte compress)
};

const char* SimdName(SimdLevel level);

// The best level this processor and operating system run.
SimdLevel BestSimd();

// Every level up to the best, Scalar first: what the tests and fuzz targets compare.
std::vector<SimdLevel> AvailableSimd();

// The level asked for, or the best there is when the processor lacks it.
SimdLevel Usable(SimdLevel wanted);

// PCLMULQDQ (carry-less multiply) with SSE4.1's companions, for CRC-32 folding.
bool HasPclmul();

}  // namespace tolvane::archiver::encodings
