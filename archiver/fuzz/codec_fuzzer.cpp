// One decoder of the method table, alone (the method is chosen when the target is built:
// TOLVANE_FUZZ_METHOD). The input is a small entry header and the compressed bytes:
//
//   flags (2 bytes), declared size (4), CRC-32 of the original (4), feeding seed (2), data
//
// all little-endian, as zip stores its numbers. The data is decoded twice through the
// archiver's own loop: once handed over whole with room for all of the entry, then again by
// the same decoder object (as a worker thread reuses it from entry to entry) in reads of
// sizes drawn from the seed into a writer buffer of a size drawn, with helper threads to
// hand work to (bzip2's blocks). Both runs must end alike with
// the same bytes, and where the method has a reference decoder a stream the reference reads
// whole must give the reference's bytes. Our bzip2 decoder keeps every check of libbz2,
// which it replaced, so there the reverse holds too: what libbz2 refuses, it refuses.
//
// With TOLVANE_FUZZ_WHOLE_SEEDS set, each input is taken to be a seed made by a real tool
// and must decode to its declared size and CRC: how the seed folders are checked.

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archiver/base/helper_pool.h"
#include "archiver/base/unpack_error.h"
#include "archiver/codecs/checked_writer.h"
#include "archiver/codecs/decode_loop.h"
#include "archiver/codecs/methods.h"
#include "archiver/fuzz/fuzz_check.h"
#include "archiver/fuzz/memory_io.h"
#include "archiver/fuzz/reference_decoders.h"

namespace tolvane::archiver::fuzz {
namespace {

// The largest entry the target decodes, so a run stays quick; larger declared sizes wrap.
constexpr uint64_t kLargestEntry = 1u << 18;

// Output room, made once: filling a fresh megabyte for every input would cost more than
// most decodes.
std::span<uint8_t> Scratch() {
    static std::vector<uint8_t> room(kLargestEntry + 1);
    return room;
}
constexpr size_t kHeaderSize = 12;

// Helpers for the run in pieces, more than this machine may have processors, so that work
// goes to them while this thread (counted as an entry worker) decodes too.
archiver::HelperPool& Helpers() {
    static archiver::HelperPool helpers(4);
    static const archiver::HelperPool::Busy busy(helpers);
    return helpers;
}

uint32_t Little(const uint8_t* at, size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) value |= uint32_t{at[i]} << (8 * i);
    return value;
}

// How a run ended: the bytes that came out, and whether the decoder finished or refused.
struct Outcome {
    std::string bytes;
    bool finished = false;
};

// Piece and room sizes for the second run: small ones often, as the archiver's buffers
// never give, to reach every place a decoder can stop.
class Sizes {
public:
    explicit Sizes(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    size_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        const unsigned kind = state_ % 4;
        if (kind == 0) return 1 + (state_ >> 8) % 4;
        if (kind == 1) return 1 + (state_ >> 8) % 64;
        if (kind == 2) return 1 + (state_ >> 8) % 4096;
        return 1 + (state_ >> 8) % 70000;
    }

private:
    uint32_t state_;
};

// Drives the decoder through the archiver's own loop (codecs/decode_loop.h): reads of the
// input in pieces of the sizes drawn (all of it at once for the whole run), a writer whose
// buffer holds the declared size plus one byte (the whole run) or a size drawn, output
// never past the declared size plus one byte, and the loop's stall rule.
Outcome Run(codecs::Decoder& decoder, const codecs::DecoderSetup& setup, std::span<const uint8_t> data, Sizes* sizes) {
    decoder.Start(setup);
    PieceSource source(data, [&](uint64_t) { return sizes ? sizes->Next() : data.size(); });
    static MemorySink sink;
    sink.Clear();
    const size_t whole = static_cast<size_t>(setup.uncompressedSize) + 1;
    codecs::CheckedWriter out(sink, Scratch().first(sizes ? std::min(sizes->Next(), whole) : whole),
                              setup.uncompressedSize);
    static std::vector<uint8_t> inputBuffer;
    inputBuffer.resize(std::max(inputBuffer.size(), data.size() + 1));
    codecs::DecodeStream(source, decoder, inputBuffer, out);
    out.Flush();
    return {sink.bytes(), true};
}

Outcome RunCaught(codecs::Decoder& decoder, const codecs::DecoderSetup& setup, std::span<const uint8_t> data,
                  Sizes* sizes) {
    try {
        return Run(decoder, setup, data, sizes);
    } catch (const archiver::UnpackError&) {
        return {};
    }
}

void CheckWholeSeed(const codecs::DecoderSetup& setup, uint32_t crc, const Outcome& outcome) {
    if (std::getenv("TOLVANE_FUZZ_WHOLE_SEEDS") == nullptr) return;
    Check(outcome.finished, "a seed made by a real tool was refused");
    Check(outcome.bytes.size() == setup.uncompressedSize, "a seed made by a real tool decoded to another size");
    const uint32_t actual = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(outcome.bytes.data()), static_cast<uInt>(outcome.bytes.size())));
    Check(actual == crc, "a seed made by a real tool decoded to other bytes than it was made from");
}

}  // namespace
}  // namespace tolvane::archiver::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using namespace tolvane::archiver;
    using namespace tolvane::archiver::fuzz;
    if (size < kHeaderSize) return 0;
    const tolvane::archiver::codecs::Method* method = tolvane::archiver::codecs::FindMethod(TOLVANE_FUZZ_METHOD);
    // A PPMd model of more than 16 MiB is left out: under AddressSanitizer its allocation
    // alone takes longer than a hundred ordinary runs, and the model's code is the same.
    if (method->number == 98 && size >= kHeaderSize + 2 &&
        ((bytes[kHeaderSize] | bytes[kHeaderSize + 1] << 8) >> 4 & 0xFF) >= 16)
        return 0;
    const uint16_t flags = static_cast<uint16_t>(Little(bytes, 2));
    const codecs::DecoderSetup setup = method->Setup(flags, Little(bytes + 2, 4) % (kLargestEntry + 1));
    const uint32_t crc = Little(bytes + 6, 4);
    Sizes sizes(Little(bytes + 10, 2));
    const std::span<const uint8_t> data(bytes + kHeaderSize, size - kHeaderSize);

    // One decoder for every input, as a worker thread keeps one from entry to entry: what
    // one entry leaves in it must not change the next. And its memory, once grown, is not
    // made and filled afresh for every input, which took most of a run's time.
    static const std::unique_ptr<codecs::Decoder> decoder = [&] {
        try {
            return method->make();
        } catch (const tolvane::archiver::UnpackError&) {
            Check(false, "a decoder could not be made");
        }
        return std::unique_ptr<codecs::Decoder>();
    }();
    const Outcome whole = RunCaught(*decoder, setup, data, nullptr);
    CheckWholeSeed(setup, crc, whole);
    codecs::DecoderSetup helped = setup;
    helped.helpers = &Helpers();
    const Outcome pieces = RunCaught(*decoder, helped, data, &sizes);
    Check(whole.finished == pieces.finished, "handed over in pieces, the stream ends otherwise than whole");
    if (whole.finished) Check(whole.bytes == pieces.bytes, "handed over in pieces, the stream decodes to other bytes");

    const EntryFacts facts{method->number, flags, setup.uncompressedSize};
    const std::span<uint8_t> out = Scratch().first(static_cast<size_t>(setup.uncompressedSize));
    if (const std::optional<size_t> produced = ReferenceDecode(facts, data, out)) {
        Check(whole.finished, "a stream the reference decoder reads was refused");
        Check(whole.bytes == std::string_view(reinterpret_cast<const char*>(out.data()), *produced),
              "a stream decodes to other bytes than the reference gives");
    } else if (method->number == 12) {
        Check(!whole.finished, "a stream libbz2 refuses was decoded");
    }
    return 0;
}
