#pragma once
// Views of the input the message reader reads through: one message file of a copy Tolvane
// made of several (a range of the input), and a raw capture of a news server's answer with
// its dot-stuffing undone (RFC 3977: a line starting with "." came with another "." before
// it, and a line of a lone "." ends the article).

#include <cstdint>
#include <memory>
#include <vector>

#include "archiver/base/byte_range_reader.h"

namespace tolvane::archiver::message {

// The bytes of input from offset to offset + length.
class RangeInput final : public ByteRangeReader {
public:
    RangeInput(const ByteRangeReader& input, uint64_t offset, uint64_t length)
        : input_(input), offset_(offset), length_(length) {}

    uint64_t size() const override { return length_; }
    size_t ReadSomeAt(uint64_t offset, void* buffer, size_t count) const override;

private:
    const ByteRangeReader& input_;
    uint64_t offset_;
    uint64_t length_;
};

// A capture's bytes with the stuffed dots taken out and the lone "." lines dropped, where
// each article ended being kept (in the unstuffed bytes' offsets). Read in order only, as a
// line reader reads: a read at another offset than where the last one ended gives nothing.
// size() is the capture's: what it gives is at most that.
class UnstuffedInput final : public ByteRangeReader {
public:
    // chunk: the capture's bytes read at a time.
    static constexpr size_t kChunk = 1 << 16;
    UnstuffedInput(const ByteRangeReader& capture, size_t chunk = kChunk)
        : capture_(capture), chunk_(chunk), buffer_(new char[chunk]) {}

    uint64_t size() const override { return capture_.size(); }
    size_t ReadSomeAt(uint64_t offset, void* buffer, size_t count) const override;

    // Where articles ended so far, in order: the offset of the first byte after each.
    const std::vector<uint64_t>& articleEnds() const { return ends_; }

private:
    enum class At : uint8_t { LineStart, Inside, Dot, DotCr };

    const ByteRangeReader& capture_;
    size_t chunk_;
    std::unique_ptr<char[]> buffer_;
    mutable uint64_t read_ = 0;   // of the capture
    mutable uint64_t given_ = 0;  // of the unstuffed bytes
    mutable At at_ = At::LineStart;
    mutable std::vector<uint64_t> ends_;
};

}  // namespace tolvane::archiver::message
