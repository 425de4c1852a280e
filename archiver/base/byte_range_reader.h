#pragma once
// The input as the parsers see it: bytes read by offset. Reads are positioned so the zip
// reader can go back and forth between the central directory and the entries' data
// without a shared file pointer. The program reads a file through InputFile (Win32); a
// test or a fuzz target reads memory.

#include <cstddef>
#include <cstdint>

namespace tolvane::archiver {

class ByteRangeReader {
public:
    virtual ~ByteRangeReader() = default;

    virtual uint64_t size() const = 0;
    // Reads up to count bytes at offset and gives the number read (0 at the end). Throws
    // UnpackError when the read fails.
    virtual size_t ReadSomeAt(uint64_t offset, void* buffer, size_t count) const = 0;

    // Reads exactly count bytes at offset; false when the input ends first.
    bool ReadAt(uint64_t offset, void* buffer, size_t count) const {
        if (offset > size() || count > size() - offset) return false;
        return ReadSomeAt(offset, buffer, count) == count;
    }
};

}  // namespace tolvane::archiver
