#pragma once
// Decoding tables for canonical Huffman codes read least significant bit first (deflate's,
// and implode's Shannon-Fano codes, which are the same once their bits are inverted). A
// primary table indexed by the next primaryBits bits gives most symbols in one look;
// longer codes go through one subtable.

#include <cstdint>
#include <span>
#include <vector>

namespace tolvane::archiver::codecs {

class HuffmanTable {
public:
    static constexpr unsigned kMaxCodeLength = 16;

    // The code of lengths (0 for an unused symbol). False when the lengths describe more
    // codes than there is room for; an incomplete code is taken, and its gaps decode as
    // invalid.
    bool Build(std::span<const uint8_t> lengths, unsigned primaryBits);

    struct Symbol {
        unsigned value;
        unsigned length;  // bits the code takes; 0 for bits that are no code
    };

    // The symbol whose code starts the (zero-padded) bits.
    Symbol Decode(uint64_t bits) const {
        uint32_t entry = entries_[bits & primaryMask_];
        if (entry & kLink)
            entry = entries_[(primaryMask_ + 1) + ((entry & 0xFFFF) << subBits_) + ((bits >> primaryBits_) & subMask_)];
        return {entry & 0xFFFF, (entry >> 16) & 0x1F};
    }

    // The longest code's length: with that many bits at hand a zero length means damage.
    unsigned longest() const { return longest_; }

private:
    static constexpr uint32_t kLink = 1u << 21;

    std::vector<uint32_t> entries_;
    unsigned primaryBits_ = 0;
    unsigned subBits_ = 0;
    uint64_t primaryMask_ = 0;
    uint64_t subMask_ = 0;
    unsigned longest_ = 0;
};

}  // namespace tolvane::archiver::codecs
