#pragma once
// Randomised blocks: encoders before bzip2 0.9.5 could flip the lowest bit of chosen bytes
// of a block before sorting it (to spare their sort from repetitive data), marking the block
// with a flag. Decoders still undo it; today's encoders never do it.

#include <array>
#include <cstdint>
#include <span>

namespace tolvane::archiver::codecs::bzip2 {

// The gaps between flipped bytes.
extern const std::array<uint16_t, 512> kRandomGaps;

// Flips back the bytes a randomised block flipped: its bytes as the inverse sort gives them,
// before the run-length step.
void Derandomise(std::span<uint8_t> bytes);

}  // namespace tolvane::archiver::codecs::bzip2
