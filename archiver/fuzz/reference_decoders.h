#pragma once
// The compression libraries driven directly, in one call over the whole input, as the
// reference our decoders must agree with on valid input: they share no code with our
// wrappers' piecewise feeding and buffering, which is what the comparison tests.

#include <cstdint>
#include <optional>
#include <span>

namespace tolvane::archiver::fuzz {

// What the entry's header says beside its data.
struct EntryFacts {
    uint16_t method = 0;
    uint16_t flags = 0;  // zip's general-purpose flags (LZMA's end mark)
    uint64_t uncompressedSize = 0;
};

// Decodes a whole, valid stream into out and gives the count of bytes; nullopt when the
// reference refuses the input, would need more room than out has, or there is no
// reference for the method (our own decoders: deflate64, implode, shrink).
std::optional<size_t> ReferenceDecode(const EntryFacts& entry, std::span<const uint8_t> data, std::span<uint8_t> out);

}  // namespace tolvane::archiver::fuzz
