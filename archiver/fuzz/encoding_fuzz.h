#pragma once
// What the encodings' fuzz targets share: a broken expectation is a finding (reported with
// its reason, ended by abort so libFuzzer saves the input), and the piece sizes an input
// is fed in, drawn from a seed the input itself gives, so a finding repeats.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace tolvane::fuzz::encodings {

inline void Check(bool holds, const char* expectation) {
    if (holds) return;
    std::fprintf(stderr, "fuzz finding: %s\n", expectation);
    std::abort();
}

inline uint32_t SeedOf(std::span<const uint8_t> data) {
    uint32_t seed = 2166136261u;
    for (const uint8_t byte : data) seed = (seed ^ byte) * 16777619u;
    return seed | 1;
}

// Mostly short pieces, some of one byte, now and then one past a vector kernel's block.
inline std::vector<size_t> Pieces(size_t total, uint32_t seed) {
    std::vector<size_t> sizes;
    while (total) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const size_t kind = seed % 8;
        size_t piece = kind < 2 ? 1 : kind < 6 ? 1 + (seed >> 8) % 70 : 1 + (seed >> 8) % 3000;
        if (piece > total) piece = total;
        sizes.push_back(piece);
        total -= piece;
    }
    return sizes;
}

// Whether replay.sh runs the target over its seeds, each made by an encoder, which must
// decode without a defect.
inline bool WholeSeeds() { return std::getenv("TOLVANE_FUZZ_WHOLE_SEEDS") != nullptr; }

}  // namespace tolvane::fuzz::encodings
