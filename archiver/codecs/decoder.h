#pragma once
// One compression method's decoder. It knows nothing of archives: it is fed an entry's
// compressed bytes and gives decoded ones until its stream ends. The zip reader picks it
// by method number (codecs/methods.h) and keeps one per method and worker thread, reused
// from entry to entry, so a large window or table is allocated once per thread.

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

#include "archiver/base/unpack_error.h"
#include "archiver/codecs/apart_memory.h"

namespace tolvane::archiver {
class HelperPool;
}  // namespace tolvane::archiver

namespace tolvane::archiver::codecs {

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
    // A step that takes nothing and gives nothing asks for more input (the stall rule).
    virtual DecodeStep Decode(std::span<const uint8_t> input, bool inputEnds, std::span<uint8_t> output) = 0;

    // Each worker thread keeps decoders of its own, made at about the same moment as the
    // other threads' and so often right beside one of them in the heap, and a decoder
    // writes its state at every byte or symbol: every decoder on cache lines of its own
    // (apart_memory.h), or the line goes back and forth between processors (sharing one
    // made PPMd spend half as much CPU again).
    static void* operator new(size_t size) {
        void* const block = AllocateApart(size);
        if (!block) throw std::bad_alloc();
        return block;
    }
    static void operator delete(void* block) { FreeApart(block); }
};

// The stall rule, which every caller of Decode keeps (decode_loop.h is the one that does):
// a step that takes no input and gives no output, the stream not finished, means the
// decoder needs more input than it was offered before it can go on. The caller offers the
// bytes not yet taken again, with more after them. When it has nothing more to offer, the
// data is refused:
//   - the input has ended: EndsEarly when every byte was taken, else Damaged (the decoder
//     will not take what is left);
//   - the caller's input buffer is full of bytes not taken: Damaged (no stream of any
//     method needs that much at once).
inline FailureKind StallFailure(bool inputEnded, size_t bytesLeft) {
    return inputEnded && bytesLeft == 0 ? FailureKind::EndsEarly : FailureKind::Damaged;
}

}  // namespace tolvane::archiver::codecs
