// One decoder of the method table, alone (the method is chosen when the target is built:
// TOLVANE_FUZZ_METHOD). The input is a small entry header and the compressed bytes:
//
//   flags (2 bytes), declared size (4), CRC-32 of the original (4), feeding seed (2), data
//
// all little-endian, as zip stores its numbers. The data is decoded twice: once handed
// over whole with room for all of the entry, then again by the same decoder object (as a
// worker thread reuses it from entry to entry) in pieces and rooms of sizes drawn from the
// seed, with helper threads to hand work to (bzip2's blocks). Both runs must end alike with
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

#include "archiver/codecs/methods.h"
#include "archiver/fuzz/fuzz_check.h"
#include "archiver/fuzz/reference_decoders.h"
#include "archiver/unpack/helper_pool.h"
#include "archiver/unpack/unpack_error.h"

namespace tolvane::fuzz {
namespace {

using unpack::DecodeStep;
using unpack::Decoder;
using unpack::DecoderSetup;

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
unpack::HelperPool& Helpers() {
    static unpack::HelperPool helpers(4);
    static const unpack::HelperPool::Busy busy(helpers);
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

// Drives the decoder as the archiver's entry loop does: output never past the declared
// size plus one byte (the writer's room), more input offered while the decoder takes
// none, and a decoder that stops making progress with nothing left to give is refused.
Outcome Run(Decoder& decoder, const DecoderSetup& setup, std::span<const uint8_t> data, Sizes* sizes) {
    decoder.Start(setup);
    Outcome outcome;
    size_t at = 0;
    size_t offered = sizes ? sizes->Next() : data.size();
    for (;;) {
        const size_t count = std::min(offered, data.size() - at);
        const bool ends = at + count == data.size();
        const uint64_t left = setup.uncompressedSize + 1 - outcome.bytes.size();
        const std::span<uint8_t> room = Scratch().first(static_cast<size_t>(std::min<uint64_t>(left, sizes ? sizes->Next() : left)));
        const DecodeStep step = decoder.Decode(data.subspan(at, count), ends, room);
        Check(step.consumed <= count && step.produced <= room.size(), "a decoder overran what it was given");
        at += step.consumed;
        outcome.bytes.append(reinterpret_cast<const char*>(room.data()), step.produced);
        // Past the declared size the writer refuses the entry, whether the stream ended there or not.
        if (outcome.bytes.size() > setup.uncompressedSize) return outcome;
        if (step.finished) {
            outcome.finished = true;
            return outcome;
        }
        if (step.consumed == 0 && step.produced == 0) {
            if (ends) return outcome;  // refused, as the entry loop refuses it
            offered += sizes ? sizes->Next() : data.size();
        } else if (!ends) {
            offered = sizes ? sizes->Next() : data.size();
        }
        // Once told the input ends, a decoder is given all the rest with every call, as the
        // entry loop gives it (liblzma insists on it).
    }
}

Outcome RunCaught(Decoder& decoder, const DecoderSetup& setup, std::span<const uint8_t> data, Sizes* sizes) {
    try {
        return Run(decoder, setup, data, sizes);
    } catch (const unpack::UnpackError&) {
        return {};
    }
}

void CheckWholeSeed(const DecoderSetup& setup, uint32_t crc, const Outcome& outcome) {
    if (std::getenv("TOLVANE_FUZZ_WHOLE_SEEDS") == nullptr) return;
    Check(outcome.finished, "a seed made by a real tool was refused");
    Check(outcome.bytes.size() == setup.uncompressedSize, "a seed made by a real tool decoded to another size");
    const uint32_t actual = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(outcome.bytes.data()), static_cast<uInt>(outcome.bytes.size())));
    Check(actual == crc, "a seed made by a real tool decoded to other bytes than it was made from");
}

}  // namespace
}  // namespace tolvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using namespace tolvane::fuzz;
    if (size < kHeaderSize) return 0;
    const tolvane::unpack::Method* method = tolvane::unpack::FindMethod(TOLVANE_FUZZ_METHOD);
    // A PPMd model of more than 16 MiB is left out: under AddressSanitizer its allocation
    // alone takes longer than a hundred ordinary runs, and the model's code is the same.
    if (method->number == 98 && size >= kHeaderSize + 2 && ((bytes[kHeaderSize] | bytes[kHeaderSize + 1] << 8) >> 4 & 0xFF) >= 16)
        return 0;
    const uint16_t flags = static_cast<uint16_t>(Little(bytes, 2));
    const DecoderSetup setup = method->Setup(flags, Little(bytes + 2, 4) % (kLargestEntry + 1));
    const uint32_t crc = Little(bytes + 6, 4);
    Sizes sizes(Little(bytes + 10, 2));
    const std::span<const uint8_t> data(bytes + kHeaderSize, size - kHeaderSize);

    // One decoder for every input, as a worker thread keeps one from entry to entry: what
    // one entry leaves in it must not change the next. And its memory, once grown, is not
    // made and filled afresh for every input, which took most of a run's time.
    static const std::unique_ptr<Decoder> decoder = [&] {
        try {
            return method->make();
        } catch (const tolvane::unpack::UnpackError&) {
            Check(false, "a decoder could not be made");
        }
        return std::unique_ptr<Decoder>();
    }();
    const Outcome whole = RunCaught(*decoder, setup, data, nullptr);
    CheckWholeSeed(setup, crc, whole);
    DecoderSetup helped = setup;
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
