#pragma once
// Drives one decoder through the archiver's own loop (codecs/decode_loop.h), with the input
// handed over in pieces of a chosen size and a writer buffer of a chosen size, so tests see
// what every split of the data gives. The decoder and its settings come from the method
// table, as the zip reader gets them.

#include <cstddef>
#include <string>
#include <string_view>

#include <cstdint>

namespace tolvane::archiver {
class HelperPool;
}

namespace tolvane::archiver::testing {

// How an entry's data is coded, as its headers say.
struct Coding {
    uint16_t method = 0;  // the zip method number
    uint16_t flags = 0;   // the entry's general-purpose flags
    uint64_t size = 0;    // the declared uncompressed size
    HelperPool* helpers = nullptr;  // threads the decoder may hand parts of the entry to
};

struct Feed {
    size_t inputPiece = 1 << 20;  // bytes each read of the input gives
    size_t outputRoom = 1 << 20;  // the writer's buffer: the most room a step is given
};

// Decodes all of input and gives what came out, the output held to the declared size as
// the writer holds it but not checked against it; throws the loop's or the decoder's
// UnpackError.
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

}  // namespace tolvane::archiver::testing
