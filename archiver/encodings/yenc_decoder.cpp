// Relies on yenc_kernels: the careful path decides everything unusual, the vector kernels
// only speed up blocks it would decode alike. The CRC is taken a slice at a time, while
// the slice's output is still in the first-level cache.
#include "archiver/encodings/yenc_decoder.h"

#include <algorithm>

#include "archiver/encodings/crc32.h"
#include "archiver/encodings/yenc_kernels.h"

namespace tolvane::archiver::encodings {
namespace {

constexpr size_t kSlice = 16 << 10;

bool KernelTakes(YencDecoder::State state) {
    return state == YencDecoder::State::LineStart || state == YencDecoder::State::Inside ||
           state == YencDecoder::State::Escape;
}

}  // namespace

YencDecoder::YencDecoder(Options options)
    : undoDotStuffing_(options.undoDotStuffing), keepCrc_(options.crc), simd_(Usable(options.simd)) {}

void YencDecoder::StartPart() {
    state_ = State::LineStart;
    crc_ = 0;
    decoded_ = 0;
    defects_ = {};
}

YencDecoder::Result YencDecoder::Decode(std::span<const uint8_t> input, uint8_t* out) {
    Result total;
    lineStart_ = nullptr;  // a line begun in an earlier input
    while (total.consumed < input.size()) {
        const size_t slice = std::min(kSlice, input.size() - total.consumed);
        const Result part = DecodeSlice(input.data() + total.consumed, slice, out + total.produced);
        if (keepCrc_) crc_ = Crc32(crc_, {out + total.produced, part.produced});
        decoded_ += part.produced;
        total.consumed += part.consumed;
        total.produced += part.produced;
        if (part.stop != YencStop::None) {
            total.stop = part.stop;
            total.lineBegunBefore = lineStart_ == nullptr;
            total.lineStart = lineStart_ ? static_cast<size_t>(lineStart_ - input.data()) : 0;
            break;
        }
    }
    return total;
}

YencDecoder::Result YencDecoder::DecodeSlice(const uint8_t* in, size_t size, uint8_t* out) {
    yenc::Run run{in, in + size, out, state_, undoDotStuffing_};
    run.lineStart = lineStart_;
    const yenc::Kernel kernel = yenc::KernelFor(simd_);
    if (!kernel) {
        yenc::Careful(run);
    } else {
        while (run.in < run.end && run.stop == YencStop::None) {
            if (KernelTakes(run.state)) kernel(run);
            // The block the kernel left (or the last bytes), byte by byte.
            const uint8_t* const end = run.end;
            run.end = std::min(end, run.in + yenc::kBlock);
            yenc::Careful(run);
            run.end = end;
        }
    }
    state_ = run.state;
    lineStart_ = run.lineStart;
    defects_.escapedLineEnds += run.escapedLineEnds;
    return {static_cast<size_t>(run.in - in), static_cast<size_t>(run.out - out), run.stop};
}

}  // namespace tolvane::archiver::encodings
