#pragma once
// The input file, read by offset through Win32 for the parsers (byte_range_reader.h).

#include <cstdint>
#include <string>

#include "archiver/base/byte_range_reader.h"
#include "common/handles.h"

namespace tolvane::archiver::input {

class InputFile final : public ByteRangeReader {
public:
    // Throws UnpackError when the file cannot be opened.
    explicit InputFile(const std::wstring& path);

    uint64_t size() const override { return size_; }
    size_t ReadSomeAt(uint64_t offset, void* buffer, size_t count) const override;

private:
    FileHandle file_;
    uint64_t size_ = 0;
};

}  // namespace tolvane::archiver::input
