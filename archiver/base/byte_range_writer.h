#pragma once
// A file put together from pieces that come in any order: bytes written at an offset and
// read back from one. The program writes an extracted file under its temporary name
// (output/safe_writer.h); a test or a fuzz target writes memory. A range never written
// reads as zeros.

#include <cstdint>
#include <span>

namespace tolvane::archiver {

class ByteRangeWriter {
public:
    virtual ~ByteRangeWriter() = default;
    // Writes all of bytes at offset, growing the file as needed. Throws UnpackError when
    // they cannot be kept.
    virtual void WriteAt(uint64_t offset, std::span<const uint8_t> bytes) = 0;
    // Reads bytes.size() bytes at offset, zeros where nothing was written or past the end.
    // Throws UnpackError when the read fails.
    virtual void ReadAt(uint64_t offset, std::span<uint8_t> bytes) const = 0;
};

}  // namespace tolvane::archiver
