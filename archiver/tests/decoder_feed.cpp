/*
 * Runs a decoder in a pull loop until it reports the end of its stream, and packs test bits into
 * bytes. In the loop the decoder decides how far the input moves, and bytes it leaves are offered
 * again. The writer keeps a partial byte between calls, so values and codes of any length can
 * follow one another unaligned.
 */
#include "archiver/tests/decoder_feed.h"

#include <algorithm>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "archiver/codecs/methods.h"

namespace tolvane::unpack::testing {

std::string DecodeAll(const Coding& coding, std::string_view input, Feed feed) {
    const Method* method = FindMethod(coding.method);
    if (!method) throw std::logic_error("the method table has no decoder for the method");
    const std::unique_ptr<Decoder> decoder = method->make();
    decoder->Start(method->Setup(coding.flags, coding.size));
    std::string out;
    std::vector<uint8_t> room(feed.outputRoom);
    const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
    size_t at = 0;
    size_t offered = feed.inputPiece;
    for (;;) {
        const size_t count = std::min(offered, input.size() - at);
        // Empty input sets this on the first call, with a count of 0.
        const bool ends = at + count == input.size();
        const DecodeStep step = decoder->Decode(std::span(bytes + at, count), ends, room);
        at += step.consumed;
        out.append(reinterpret_cast<const char*>(room.data()), step.produced);
        if (step.finished) return out;
        if (step.consumed == 0 && step.produced == 0) {
            // The decoder waits for more than it was offered: offer more, as the archiver
            // does by reading on into its buffer.
            if (ends) throw std::logic_error("a decoder took nothing at the end of its input and did not fail");
            // With pieces of 4 bytes, a stalled decoder sees the same position again with 8, then
            // 12; any progress drops the offer back to 4.
            offered += feed.inputPiece;
        } else {
            offered = feed.inputPiece;
        }
    }
}

void BitWriter::Bits(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        pending_ |= ((value >> i) & 1u) << pendingCount_;
        if (++pendingCount_ == 8) {
            bytes_ += static_cast<char>(pending_);
            pending_ = 0;
            pendingCount_ = 0;
        }
    }
}

void BitWriter::Code(uint32_t code, unsigned length) {
    // Code(6, 3) sends 1, 1, 0, which fill a fresh byte from the bottom as 3; Bits(6, 3) would
    // leave 6.
    for (unsigned i = length; i-- > 0;) Bits((code >> i) & 1u, 1);
}

void BitWriter::AlignToByte() {
    // Without the test, an aligned writer would gain a whole zero byte.
    if (pendingCount_ > 0) Bits(0, 8 - pendingCount_);
}

std::string BitWriter::Take() {
    AlignToByte();
    return std::move(bytes_);
}

}  // namespace tolvane::unpack::testing
