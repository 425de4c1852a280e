#pragma once
// The core's input and output in memory, for the fuzz targets: an input read by offset,
// which may hand its bytes over a few at a time as a slow read would, and a sink that
// keeps what is written.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "archiver/unpack/byte_range_reader.h"
#include "archiver/unpack/byte_sink.h"

namespace tolvane::fuzz {

class MemoryInput final : public unpack::ByteRangeReader {
public:
    // pieceSeed: 0 for reads that give all they are asked for; else the seed of the short
    // reads' sizes.
    explicit MemoryInput(std::span<const uint8_t> bytes, uint32_t pieceSeed = 0) : bytes_(bytes), state_(pieceSeed) {}

    uint64_t size() const override { return bytes_.size(); }

    size_t ReadSomeAt(uint64_t offset, void* buffer, size_t count) const override {
        if (offset >= bytes_.size() || count == 0) return 0;
        count = std::min<uint64_t>(count, bytes_.size() - offset);
        if (state_ != 0) {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 17;
            state_ ^= state_ << 5;
            count = std::min<size_t>(count, 1 + state_ % ((state_ >> 30) ? 5000 : 3));
        }
        std::memcpy(buffer, bytes_.data() + offset, count);
        return count;
    }

private:
    std::span<const uint8_t> bytes_;
    mutable uint32_t state_;
};

class MemorySink final : public unpack::ByteSink {
public:
    void Write(const void* data, size_t count) override { bytes_.append(static_cast<const char*>(data), count); }
    const std::string& bytes() const { return bytes_; }
    // Empty again, its room kept for the next entry.
    void Clear() { bytes_.clear(); }

private:
    std::string bytes_;
};

}  // namespace tolvane::fuzz
