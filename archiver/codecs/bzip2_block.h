#pragma once
// One bzip2 block, decoded on its own from wherever it starts: its Huffman codes, the
// move-to-front step with its runs (RUNA and RUNB), and the inverse of the Burrows-Wheeler
// sort. What is left, undoing the first run-length step and checking the CRC, needs the
// blocks in order and is the stream's (bzip2_stream.h). libbz2 reads a stream only from its
// start; this starts at any bit, so blocks can be decoded side by side. What it accepts and
// refuses is what libbz2 does, check for check and in the same order, so damaged or cut
// data fails here as it fails there. Portable C++: no window headers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tolvane::archiver::codecs::bzip2 {

// The 48-bit signatures before each block and at the stream's end (digits of pi and of its
// square root). Only the stream's 4-byte header is aligned to bytes; everything after it,
// these included, sits at any bit.
constexpr uint64_t kBlockSignature = 0x314159265359;
constexpr uint64_t kEndSignature = 0x177245385090;
constexpr unsigned kSignatureBits = 48;

// The most bytes a block may take, from the byte its signature starts in. A block as
// encoders write it takes at most about 2.3 MB: 18,002 groups of 50 symbols of up to 20 bits,
// 32,767 selectors of up to 6 bits, six tables of 258 code lengths of up to 39 bits each.
// The format allows longer (a code length may step up and down without end) but no encoder
// writes it; such a block is refused rather than read into memory without bound.
constexpr size_t kLongestBlock = size_t{4} << 20;

enum class BlockOutcome {
    Decoded,
    Damaged,     // breaks a rule of the format
    NeedsInput,  // runs past the end of the data given
};

// A block after the inverse sort: the bytes the encoder's run-length step made of the
// block's share of the input.
struct SortedBlock {
    std::vector<uint8_t> bytes;
    uint32_t crc = 0;      // as stored: of the block's output
    bool randomised = false;
    uint64_t endBit = 0;   // just past the block, counted as its start is
};

class BlockDecoder {
public:
    BlockDecoder();
    ~BlockDecoder();
    BlockDecoder(const BlockDecoder&) = delete;
    BlockDecoder& operator=(const BlockDecoder&) = delete;

    // Reads the block whose signature starts at bit `bit` of data (bit 0 being data[0]'s
    // most significant), in a stream of `level` (1 to 9: blocks of level * 100,000 bytes at
    // most), up to the inverse sort, which Unsort does: block.bytes gets its size, and the
    // other fields. block.bytes is reused.
    BlockOutcome Read(std::span<const uint8_t> data, uint64_t bit, unsigned level, SortedBlock& block);
    // The inverse sorts of blocks Read gave as decoded, each the last its decoder read:
    // their bytes in order. Blocks sorted together are faster than one after the other.
    static constexpr size_t kMostTogether = 4;
    static void Unsort(std::span<BlockDecoder* const> decoders, std::span<SortedBlock* const> blocks);

private:
    struct Tables;
    std::unique_ptr<Tables> tables_;
    // Per byte of the block: the byte in the low 8 bits, and above them, once the inverse
    // sort is set up, the position that follows it.
    std::unique_ptr<uint32_t[]> links_;
    // Per byte of the block: the byte, and above it the position that comes before it.
    std::unique_ptr<uint32_t[]> back_;
    uint32_t room_ = 0;  // bytes of a block links_ and back_ have room for
    uint32_t origin_ = 0;
};

}  // namespace tolvane::archiver::codecs::bzip2
