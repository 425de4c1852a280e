/*
 * Keeps the unread input between begin and end of one buffer, refills it when it is empty or the
 * decoder stalls, and passes each step's output to the writer.
 */
#include "archiver/codecs/decode_loop.h"

#include <cstring>
#include <stdexcept>

#include "archiver/base/unpack_error.h"

namespace tolvane::archiver::codecs {
namespace {

// Reads once into buffer after its first end bytes; true when the source has ended.
bool ReadMore(ByteSource& source, std::span<uint8_t> buffer, size_t& end) {
    const size_t got = source.Read(buffer.data() + end, buffer.size() - end);
    end += got;
    return got == 0 || source.Ended();
}

}  // namespace

void DecodeStream(ByteSource& source, Decoder& decoder, std::span<uint8_t> inputBuffer, CheckedWriter& out) {
    size_t begin = 0;
    size_t end = 0;
    bool ended = false;
    for (;;) {
        if (begin == end && !ended) {
            begin = end = 0;
            ended = ReadMore(source, inputBuffer, end);
        }
        const std::span<uint8_t> room = out.Room();
        const DecodeStep step = decoder.Decode(inputBuffer.subspan(begin, end - begin), ended, room);
        // Checked before begin moves: a begin past end would make the next end - begin wrap around
        // to a huge length.
        if (step.consumed > end - begin || step.produced > room.size())
            throw std::logic_error("a decoder overran what it was given");
        begin += step.consumed;
        out.Add(step.produced);
        if (step.finished) return;
        if (step.consumed > 0 || step.produced > 0) continue;
        // A stall is final once the source has ended or unread bytes fill the whole buffer.
        // Otherwise moving the tail to the front leaves space after it, which ReadMore needs
        // because it takes a read of 0 bytes for the end.
        if (ended || (begin == 0 && end == inputBuffer.size())) throw UnpackError(StallFailure(ended, end - begin));
        std::memmove(inputBuffer.data(), inputBuffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
        ended = ReadMore(source, inputBuffer, end);
    }
}

}  // namespace tolvane::archiver::codecs
