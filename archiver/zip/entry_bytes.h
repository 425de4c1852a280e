#pragma once
// A zip entry's bytes as the archive stores them, read from the input by offset.

#include <cstdint>

#include "archiver/base/byte_range_reader.h"
#include "archiver/base/byte_source.h"

namespace tolvane::archiver::zip {

class EntryBytes final : public ByteSource {
public:
    // size bytes from offset on; the caller has checked they lie inside the input.
    EntryBytes(const ByteRangeReader& input, uint64_t offset, uint64_t size)
        : input_(input), offset_(offset), left_(size) {}

    size_t Read(uint8_t* buffer, size_t count) override;
    bool Ended() const override { return left_ == 0; }

private:
    const ByteRangeReader& input_;
    uint64_t offset_;
    uint64_t left_;
};

}  // namespace tolvane::archiver::zip
