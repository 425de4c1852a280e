#pragma once
// The input, read by offset. Reads are positioned so the zip reader can go back and forth
// between the central directory and the entries' data without a shared file pointer.

#include <cstdint>
#include <string>

#include "common/handles.h"

namespace tolvane::unpack {

class InputFile {
public:
    // Throws UnpackError when the file cannot be opened.
    explicit InputFile(const std::wstring& path);

    uint64_t size() const { return size_; }
    // Reads exactly count bytes at offset; false when the file ends first or the read fails.
    bool ReadAt(uint64_t offset, void* buffer, size_t count) const;
    // Reads up to count bytes at offset and gives the number read (0 at the end).
    size_t ReadSomeAt(uint64_t offset, void* buffer, size_t count) const;

private:
    FileHandle file_;
    uint64_t size_ = 0;
};

}  // namespace tolvane::unpack
