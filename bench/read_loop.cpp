// read_loop read|look FILE...
// The ceilings for the detector's scan of large files under this system: each FILE read to
// its end in reads of kUuReadSize, as the scan reads it, with nothing done to the bytes
// (read), or with the least look at every byte there is, one compare of each against a
// value, 32 at a time where the processor can (look). Prints the seconds for all the files
// and the bytes, as "name=value" lines.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define TOLVANE_READ_LOOP_AVX2 1
#endif

#include "common/handles.h"
#include "extraction/uu_detector.h"

namespace {

#if defined(TOLVANE_READ_LOOP_AVX2)
// Four accumulators, so that no chain of dependent instructions holds the loop back.
__attribute__((target("avx2"))) unsigned LookAvx2(const char* bytes, std::size_t size) {
    const __m256i value = _mm256_set1_epi8(26);
    __m256i found[4] = {};
    std::size_t i = 0;
    for (; i + 128 <= size; i += 128) {
        for (int k = 0; k < 4; ++k) {
            const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + 32 * k));
            found[k] = _mm256_or_si256(found[k], _mm256_cmpeq_epi8(here, value));
        }
    }
    const __m256i all = _mm256_or_si256(_mm256_or_si256(found[0], found[1]), _mm256_or_si256(found[2], found[3]));
    unsigned hits = static_cast<unsigned>(_mm256_movemask_epi8(all));
    for (; i < size; ++i) hits |= bytes[i] == 26;
    return hits;
}
#endif

unsigned Look(const char* bytes, std::size_t size) {
#if defined(TOLVANE_READ_LOOP_AVX2)
    if (__builtin_cpu_supports("avx2")) return LookAvx2(bytes, size);
#endif
    unsigned hits = 0;
    for (std::size_t i = 0; i < size; ++i) hits |= bytes[i] == 26;
    return hits;
}

double Now() {
    LARGE_INTEGER frequency, counter;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3 || (std::wcscmp(argv[1], L"read") != 0 && std::wcscmp(argv[1], L"look") != 0)) {
        std::fputs("usage: read_loop read|look FILE...\n", stderr);
        return 2;
    }
    const bool look = std::wcscmp(argv[1], L"look") == 0;
    const auto buffer = std::make_unique_for_overwrite<char[]>(tolvane::kUuReadSize);
    unsigned long long bytes = 0;
    unsigned hits = 0;
    const double start = Now();
    for (int i = 2; i < argc; ++i) {
        const tolvane::FileHandle file(::CreateFileW(argv[i], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!file) return 1;
        DWORD got = 0;
        while (::ReadFile(file.get(), buffer.get(), static_cast<DWORD>(tolvane::kUuReadSize), &got, nullptr) && got) {
            bytes += got;
            if (look) hits |= Look(buffer.get(), got);
        }
    }
    std::printf("bytes=%llu\nseconds=%.6f\nhits=%u\n", bytes, Now() - start, hits);
    return 0;
}
