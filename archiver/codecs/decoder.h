#pragma once
// One compression method's decoder. It knows nothing of archives: it is fed an entry's
// compressed bytes and gives decoded ones until its stream ends. The zip reader picks it
// by method number (codecs/methods.h) and keeps one per method and worker thread, reused
// from entry to entry, so a large window or table is allocated once per thread.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvane::unpack {

class HelperPool;

// What a decoder may need to know of the entry beyond its data. The method table
// (methods.cpp) makes it from the entry's header: no decoder reads zip's flag bits.
struct DecoderSetup {
    uint64_t uncompressedSize = 0;  // as declared; methods without an end mark stop there
    bool endMark = false;           // LZMA: the stream promises an end mark
    bool largeWindow = false;       // implode: an 8 KiB window rather than 4 KiB
    bool literalTree = false;       // implode: literals are coded by a third tree, not sent as bytes
    // Threads a decoder may hand parts of the entry to (unpack/helper_pool.h); none: it
    // decodes all of it on the calling thread. They serve until the entry is done.
    HelperPool* helpers = nullptr;
};

struct DecodeStep {
    size_t consumed = 0;    // input bytes taken
    size_t produced = 0;    // bytes written to output
    bool finished = false;  // the stream ended: nothing more will come out
};

class Decoder {
public:
    virtual ~Decoder() = default;
    // Readies the decoder for one entry. Throws UnpackError when it refuses the entry (say,
    // a dictionary larger than any sane archive asks for).
    virtual void Start(const DecoderSetup& setup) = 0;
    // Decodes from input into output as far as either allows and says how far it got.
    // inputEnds: nothing follows input. Throws UnpackError for damaged data, and for data
    // that ends before the stream does (inputEnds, all input taken, no output room unused).
    virtual DecodeStep Decode(std::span<const uint8_t> input, bool inputEnds, std::span<uint8_t> output) = 0;
};

}  // namespace tolvane::unpack
