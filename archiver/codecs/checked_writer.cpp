/*
 * Gathers decoded bytes through alternating Room and Add calls and updates the CRC only as the
 * buffer is flushed, which is why Finish flushes before it compares.
 */
#include "archiver/codecs/checked_writer.h"

#include <zlib.h>

#include <algorithm>

#include "archiver/base/unpack_error.h"

namespace tolvane::archiver::codecs {
namespace {

uint32_t Crc(uint32_t crc, const uint8_t* data, size_t count) {
    while (count > 0) {
        // zlib takes its length as a uInt, so a larger size_t count goes in pieces of at most 1
        // GiB.
        const uInt part = static_cast<uInt>(std::min<size_t>(count, 1u << 30));
        crc = static_cast<uint32_t>(::crc32(crc, data, part));
        data += part;
        count -= part;
    }
    return crc;
}

}  // namespace

std::span<uint8_t> CheckedWriter::Room() {
    if (held_ == buffer_.size()) Flush();
    const uint64_t left = declared_ - total_;  // total_ never passes declared_
    const size_t free = buffer_.size() - held_;
    // With 10 bytes declared and 10 taken, left is 0 and the room is one byte; testing left < free
    // first keeps left + 1 within the buffer.
    return buffer_.subspan(held_, left < free ? static_cast<size_t>(left) + 1 : free);
}

void CheckedWriter::Add(size_t count) {
    held_ += count;
    total_ += count;
    if (total_ > declared_) throw UnpackError(FailureKind::PastDeclaredSize);
}

void CheckedWriter::Flush() {
    crc_ = Crc(crc_, buffer_.data(), held_);
    file_.Write(buffer_.data(), held_);
    held_ = 0;
}

void CheckedWriter::Finish(std::optional<uint32_t> expectedCrc, FailureKind crcFault) {
    Flush();
    if (total_ != declared_) throw UnpackError(FailureKind::ShorterThanDeclared);
    if (expectedCrc && crc_ != *expectedCrc) throw UnpackError(crcFault);
}

}  // namespace tolvane::archiver::codecs
