#pragma once
// Drives one decoder as the archiver does, with the input handed over in pieces of a chosen
// size and output room of a chosen size, so tests see what every split of the data gives.
// The decoder and its settings come from the method table, as the zip reader gets them.

#include <cstddef>
#include <string>
#include <string_view>

#include <cstdint>

namespace tolvane::unpack::testing {

// How an entry's data is coded, as its headers say.
struct Coding {
    uint16_t method = 0;  // the zip method number
    uint16_t flags = 0;   // the entry's general-purpose flags
    uint64_t size = 0;    // the declared uncompressed size
};

struct Feed {
    size_t inputPiece = 1 << 20;  // bytes offered per call (more when the decoder takes none)
    size_t outputRoom = 1 << 20;
};

// Decodes all of input and gives what came out; throws the decoder's UnpackError.
std::string DecodeAll(const Coding& coding, std::string_view input, Feed feed = {});

// Bits written least significant first, as deflate-style streams store them.
class BitWriter {
public:
    void Bits(uint32_t value, unsigned count);
    // A Huffman code: its bits go most significant first.
    void Code(uint32_t code, unsigned length);
    void AlignToByte();
    std::string Take();

private:
    std::string bytes_;
    uint32_t pending_ = 0;
    unsigned pendingCount_ = 0;
};

}  // namespace tolvane::unpack::testing
