#pragma once
// How a test hands a filter its input: whole, one byte at a time, or in pieces of random
// sizes (seeded, so a failure repeats). Every filter must give the same bytes all three ways.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tolvane::archiver::encodings::testing {

using Bytes = std::vector<uint8_t>;

enum class Feeding { Whole, ByteAtATime, RandomPieces };

inline const char* FeedingName(Feeding feeding) {
    switch (feeding) {
        case Feeding::Whole: return "whole";
        case Feeding::ByteAtATime: return "one byte at a time";
        case Feeding::RandomPieces: return "random pieces";
    }
    return "?";
}

inline constexpr Feeding kFeedings[] = {Feeding::Whole, Feeding::ByteAtATime, Feeding::RandomPieces};

// The sizes of the pieces a total is handed over in.
inline std::vector<size_t> PieceSizes(size_t total, Feeding feeding, uint32_t seed = 1) {
    std::vector<size_t> sizes;
    if (feeding == Feeding::Whole) {
        sizes.push_back(total);
        return sizes;
    }
    std::mt19937 random(seed);
    for (size_t left = total; left;) {
        size_t piece = 1;
        if (feeding == Feeding::RandomPieces) {
            // Mostly small, now and then past a vector kernel's block and the slices.
            const unsigned kind = random() % 8;
            piece = kind < 5 ? 1 + random() % 100 : kind < 7 ? 1 + random() % 5000 : 1 + random() % 70000;
        }
        piece = std::min(piece, left);
        sizes.push_back(piece);
        left -= piece;
    }
    return sizes;
}

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string ToString(const Bytes& b) { return std::string(b.begin(), b.end()); }

inline Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

}  // namespace tolvane::archiver::encodings::testing
