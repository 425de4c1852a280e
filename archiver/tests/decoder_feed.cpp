/*
 * Runs a decoder from the method table over an input held in memory and collects its output, and
 * packs bits into bytes to build such inputs. In BitWriter, codes and padding both go through
 * Bits, which alone completes bytes, so fields of any width can follow one another.
 */
#include "archiver/tests/decoder_feed.h"

#include <algorithm>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "archiver/codecs/checked_writer.h"
#include "archiver/codecs/decode_loop.h"
#include "archiver/codecs/methods.h"
#include "archiver/fuzz/memory_io.h"

namespace tolvane::archiver::testing {

std::string DecodeAll(const Coding& coding, std::string_view input, Feed feed) {
    const codecs::Method* method = codecs::FindMethod(coding.method);
    if (!method) throw std::logic_error("the method table has no decoder for the method");
    const std::unique_ptr<codecs::Decoder> decoder = method->make();
    codecs::DecoderSetup setup = method->Setup(coding.flags, coding.size);
    setup.helpers = coding.helpers;
    decoder->Start(setup);
    fuzz::PieceSource source(std::span(reinterpret_cast<const uint8_t*>(input.data()), input.size()),
                             [&](uint64_t) { return feed.inputPiece; });
    fuzz::MemorySink sink;
    // Room for all of the input at once: the loop's refusal of a full buffer is the
    // program's guard, not a decoder's behaviour.
    std::vector<uint8_t> inputBuffer(input.size() + 1);
    std::vector<uint8_t> room(feed.outputRoom);
    codecs::CheckedWriter out(sink, room, coding.size);
    codecs::DecodeStream(source, *decoder, inputBuffer, out);
    // What the writer still holds in room reaches the sink only here, so this must come before
    // bytes() is read.
    out.Flush();
    return sink.bytes();
}

// Bits of value above count are ignored; count may be at most 32, the width of the shifted value.
// From empty, Bits(1, 1) then Bits(1, 2) leave 3 pending in three bits.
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

// Code(0x30, 8) on a byte boundary gives the byte 0x0C, the bits reversed.
void BitWriter::Code(uint32_t code, unsigned length) {
    for (unsigned i = length; i-- > 0;) Bits((code >> i) & 1u, 1);
}

void BitWriter::AlignToByte() {
    // On a boundary nothing is added; without the test a whole zero byte would be.
    if (pendingCount_ > 0) Bits(0, 8 - pendingCount_);
}

std::string BitWriter::Take() {
    AlignToByte();
    // Moves the bytes out, so take them once, when the stream is complete.
    return std::move(bytes_);
}

}  // namespace tolvane::archiver::testing
