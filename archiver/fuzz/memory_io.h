#pragma once
// The core's input and output in memory, for the fuzz targets and the tests: an input read
// by offset, which may hand its bytes over a few at a time as a slow read would; a source
// read in order, in pieces of the sizes its caller asks for; a sink that keeps what is
// written; and a file written and read by offset.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "archiver/base/byte_range_reader.h"
#include "archiver/base/byte_range_writer.h"
#include "archiver/base/byte_sink.h"
#include "archiver/base/byte_source.h"

namespace tolvane::archiver::fuzz {

class MemoryInput final : public archiver::ByteRangeReader {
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

// Each read gives at most pieceAt(offset) bytes, offset being how far the source has got:
// the splits a file read or a decryptor makes, as a test or a fuzz target chooses them.
class PieceSource final : public ByteSource {
public:
    PieceSource(std::span<const uint8_t> bytes, std::function<size_t(uint64_t)> pieceAt)
        : bytes_(bytes), pieceAt_(std::move(pieceAt)) {}

    size_t Read(uint8_t* buffer, size_t count) override {
        count = std::min({count, bytes_.size() - at_, std::max<size_t>(1, pieceAt_(at_))});
        if (count == 0) return 0;
        std::memcpy(buffer, bytes_.data() + at_, count);
        at_ += count;
        return count;
    }
    bool Ended() const override { return at_ == bytes_.size(); }

private:
    std::span<const uint8_t> bytes_;
    std::function<size_t(uint64_t)> pieceAt_;
    size_t at_ = 0;
};

class MemorySink final : public archiver::ByteSink {
public:
    void Write(const void* data, size_t count) override { bytes_.append(static_cast<const char*>(data), count); }
    const std::string& bytes() const { return bytes_; }
    // Empty again, its room kept for the next entry.
    void Clear() { bytes_.clear(); }

private:
    std::string bytes_;
};

// A file in memory written and read by offset; what was never written reads as zeros.
class MemoryFile final : public ByteRangeWriter {
public:
    void WriteAt(uint64_t offset, std::span<const uint8_t> bytes) override {
        if (bytes.empty()) return;
        if (offset + bytes.size() > bytes_.size()) bytes_.resize(static_cast<size_t>(offset + bytes.size()));
        std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
    }
    void ReadAt(uint64_t offset, std::span<uint8_t> bytes) const override {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = offset + i < bytes_.size() ? bytes_[static_cast<size_t>(offset + i)] : 0;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace tolvane::archiver::fuzz
