#pragma once
// The output side of every entry's decoding, whatever its method: decoded bytes gather in
// a large buffer that goes to the file (or any sink) in few, large writes, while their CRC-32 and count
// are kept. The count never passes the declared size by more than one byte: room is only
// ever given up to one byte past it, so a lying entry is caught without producing more.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "archiver/base/byte_sink.h"
#include "archiver/base/unpack_error.h"

namespace tolvane::archiver::codecs {

class CheckedWriter {
public:
    // buffer: where decoded bytes gather (a workspace's, reused from entry to entry).
    CheckedWriter(ByteSink& file, std::span<uint8_t> buffer, uint64_t declaredSize)
        : file_(file), buffer_(buffer), declared_(declaredSize) {}

    // Where the next decoded bytes go: never empty; writes the buffer out when it is full.
    std::span<uint8_t> Room();
    // Keeps count bytes of the room. Throws UnpackError past the declared size.
    void Add(size_t count);
    // Writes what is held, then throws UnpackError unless the size is the declared one and
    // the CRC is expectedCrc. Without one (AES's AE-2 stores none: its HMAC checks the data)
    // only the size is checked. A CRC that differs is crcFault (a decrypted entry's may mean a
    // wrong password).
    void Finish(std::optional<uint32_t> expectedCrc, FailureKind crcFault = FailureKind::CrcMismatch);
    // Writes what is held and checks nothing: for a caller that holds the decoded bytes
    // against something else than a declared size and CRC (a codec's reference decoder).
    void Flush();

private:

    ByteSink& file_;
    std::span<uint8_t> buffer_;
    uint64_t declared_;
    size_t held_ = 0;      // bytes in buffer_ not yet written
    uint64_t total_ = 0;   // bytes decoded, held ones included
    uint32_t crc_ = 0;     // of the bytes written
};

}  // namespace tolvane::archiver::codecs
