#pragma once
// Base64 (RFC 2045) decoded as it comes, in chunks of any size: characters outside the
// alphabet are skipped (blanks and line ends silently, the rest counted), padding ends
// the data as Python's binascii ends it (a '=' that completes a group of four; one
// earlier is skipped), and what follows the end is counted, not decoded.

#include <cstddef>
#include <cstdint>
#include <span>

#include "archiver/encodings/simd_level.h"

namespace tolvane::archiver::encodings {

struct Base64Defects {
    uint64_t strayCharacters = 0;  // neither alphabet, padding, blank nor line end
    uint64_t strayPadding = 0;     // a '=' that ends nothing (before the group's third)
    uint64_t afterEnd = 0;         // alphabet characters after the padding ended the data
    bool truncated = false;        // set by Finish: the last group lacks characters
};

class Base64Decoder {
public:
    explicit Base64Decoder(SimdLevel simd = BestSimd());

    // The most one call writes for an input of that size (a group begun in the call before
    // may be finished by one character).
    static constexpr size_t MaxOutput(size_t inputSize) { return inputSize + 2; }

    // Decodes input into out (room for MaxOutput(input.size()) bytes); gives the bytes
    // written.
    size_t Decode(std::span<const uint8_t> input, uint8_t* out);

    // The end of the data: a last group of two or three characters without padding gives
    // its one or two bytes into out (room for 2), as lenient decoders give them, and is a
    // defect; so is a last group of one character, whose bits make no byte. Gives the
    // bytes written.
    size_t Finish(uint8_t* out);

    bool ended() const { return ended_; }
    const Base64Defects& defects() const { return defects_; }
    SimdLevel simd() const { return simd_; }

private:
    size_t DecodeCareful(const uint8_t*& in, const uint8_t* end, uint8_t* out, bool untilGroupStart);

    SimdLevel simd_;
    uint32_t bits_ = 0;       // the group's characters so far, six bits each
    unsigned inGroup_ = 0;    // 0 to 3
    unsigned pads_ = 0;       // '=' seen since the group's last character
    bool ended_ = false;
    Base64Defects defects_;
};

}  // namespace tolvane::archiver::encodings
