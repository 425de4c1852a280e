#pragma once
// The lines of a text input, one by one, and the bytes ahead for decoders that take runs of
// them (a yEnc body): the uudecoder's and the message reader's cursor.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "archiver/base/byte_range_reader.h"

namespace tolvane::archiver {

// Hands out the lines of the input one by one, without their line ends (CR LF, LF or a
// lone CR). A line views the reader's buffer and lasts until the next call. A line longer
// than the buffer comes out in buffer-sized pieces; no uuencoded line is anywhere near.
class LineReader {
public:
    static constexpr size_t kReadSize = 1 << 20;

    // The buffer is left uninitialised: a small input touches only the pages it fills. A
    // smaller one (far above the longest data line) puts its ends in more places: the fuzz
    // target's choice.
    explicit LineReader(const ByteRangeReader& input, size_t bufferSize = kReadSize)
        : input_(input), size_(bufferSize), buffer_(new char[bufferSize]) {}

    // The bytes from the current position on: at least want of them unless the input
    // ends first (want must be far below the buffer's size: at most a full buffer's worth
    // comes). They last until the next call; Ahead(0) reads nothing more.
    std::string_view Ahead(size_t want) {
        while (end_ - begin_ < want && !atEnd_)
            if (Fill() == kNoRoom) break;
        return std::string_view(buffer_.get() + begin_, end_ - begin_);
    }

    // Moves past one line of count bytes (its line end included) of what Ahead gave.
    void SkipLine(size_t count) {
        begin_ += count;
        ++lineNumber_;
    }

    // Moves past count bytes of what Ahead gave, inside lines or across them: a decoder took
    // them. The line count is left as it is.
    void Consume(size_t count) { begin_ += count; }

    // Where the next byte not handed out lies in the input.
    uint64_t Offset() const { return offset_ - (end_ - begin_); }

    // The number of the line handed out or skipped last, from 1.
    uint64_t lineNumber() const { return lineNumber_; }

    bool Next(std::string_view& line) {
        std::string_view end;
        return Next(line, end);
    }

    // The same, with the line's end as it came (CR LF, LF, CR, or nothing at the input's end).
    bool Next(std::string_view& line, std::string_view& lineEnd) {
        size_t scan = begin_;
        for (;;) {
            const char* data = buffer_.get();
            size_t i = scan;
            while (i < end_ && data[i] != '\n' && data[i] != '\r') ++i;
            // A CR as the last byte read may be the first half of CR LF: read on to see.
            const bool needMore = i == end_ || (data[i] == '\r' && i + 1 == end_);
            if (needMore && !atEnd_) {
                const size_t moved = Fill();
                if (moved != kNoRoom) {
                    scan = i - moved;
                    continue;
                }
            }
            if (i == end_ && begin_ == end_) return false;
            ++lineNumber_;
            line = std::string_view(data + begin_, i - begin_);
            size_t next = i;
            if (next < end_) next += (data[next] == '\r' && next + 1 < end_ && data[next + 1] == '\n') ? 2 : 1;
            lineEnd = std::string_view(data + i, next - i);
            begin_ = next;
            return true;
        }
    }

private:
    static constexpr size_t kNoRoom = static_cast<size_t>(-1);

    // Moves the unread bytes to the front and reads more after them. Gives how far the
    // bytes moved, or kNoRoom when the buffer is full of one line. Sets atEnd_ at the end.
    size_t Fill() {
        const size_t moved = begin_;
        if (moved == 0 && end_ == size_) return kNoRoom;
        // Nothing to move when the unread bytes start the buffer already (an input that
        // gives a few bytes a read, filled towards a run of many).
        if (moved > 0) {
            std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        const size_t got = input_.ReadSomeAt(offset_, buffer_.get() + end_, size_ - end_);
        offset_ += got;
        end_ += got;
        if (got == 0) atEnd_ = true;
        return moved;
    }

    const ByteRangeReader& input_;
    size_t size_;
    std::unique_ptr<char[]> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    uint64_t offset_ = 0;
    uint64_t lineNumber_ = 0;
    bool atEnd_ = false;
};

}  // namespace tolvane::archiver
