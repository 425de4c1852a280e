#include "archiver/zip/decode_entry.h"

#include <cstring>

#include "archiver/unpack/unpack_error.h"

namespace tolvane::unpack {
namespace {

// Fills buffer from its start as far as the source goes; true when the source has ended.
bool Fill(ByteSource& source, std::span<uint8_t> buffer, size_t& filled) {
    while (filled < buffer.size()) {
        const size_t got = source.Read(buffer.data() + filled, buffer.size() - filled);
        if (got == 0) return true;
        filled += got;
    }
    return false;
}

}  // namespace

void DecodeEntry(ByteSource& source, Decoder& decoder, std::span<uint8_t> inputBuffer, CheckedWriter& out) {
    size_t begin = 0;
    size_t end = 0;
    bool ended = false;
    for (;;) {
        if (begin == end && !ended) {
            begin = end = 0;
            ended = Fill(source, inputBuffer, end);
        }
        const DecodeStep step = decoder.Decode(inputBuffer.subspan(begin, end - begin), ended, out.Room());
        begin += step.consumed;
        out.Add(step.produced);
        if (step.finished) return;
        if (step.consumed > 0 || step.produced > 0) continue;
        // No progress: the decoder wants more input than is left in the buffer.
        if (ended) throw UnpackError(begin == end ? FailureKind::EndsEarly : FailureKind::Damaged);
        if (begin == 0 && end == inputBuffer.size()) throw UnpackError(FailureKind::Damaged);
        std::memmove(inputBuffer.data(), inputBuffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
        ended = Fill(source, inputBuffer, end);
    }
}

}  // namespace tolvane::unpack
