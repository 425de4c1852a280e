#pragma once
// One uuencoded block after its begin line (begin_line.h): its data lines decoded into a
// file, up to its end line.

#include <optional>
#include <string>
#include <string_view>

#include "archiver/base/byte_sink.h"
#include "archiver/uu/begin_line.h"
#include "archiver/uu/data_line.h"
#include "archiver/base/line_reader.h"

namespace tolvane::archiver::uu {

enum class BlockEnd {
    Complete,
    CutShort,  // the data stopped without an end line: the input ended, or other text follows
    BadLine,   // a line where data must be cannot be decoded (xxencoding, say, or damage)
};

// How a block's data lines are read: uuencoding's, or another with its layout (a count
// character, four characters for three bytes) and another alphabet (xxencoding's).
struct LineCodec {
    // The quick path for the usual full line (DecodePlainLine's contract), or none.
    size_t (*plainLine)(std::string_view ahead, char* to, size_t& count);
    DataLine (*classify)(std::string_view line);
    bool (*decode)(std::string_view line, size_t count, char* to);
};
inline constexpr LineCodec kUuLines{DecodePlainLine, Classify, DecodeLine};

// Where a block's lines come from: a file's line reader, or the message reader's lines of
// one part (which end at its boundaries and at its message's end).
class BlockLines {
public:
    virtual ~BlockLines() = default;
    // As LineReader's: the bytes ahead, a line skipped in them, the next line.
    virtual std::string_view Ahead(size_t want) = 0;
    virtual void SkipLine(size_t count) = 0;
    virtual bool Next(std::string_view& line) = 0;
    virtual uint64_t lineNumber() const = 0;
};

// A file's line reader as a block's lines.
class ReaderLines final : public BlockLines {
public:
    explicit ReaderLines(LineReader& reader) : reader_(reader) {}
    std::string_view Ahead(size_t want) override { return reader_.Ahead(want); }
    void SkipLine(size_t count) override { reader_.SkipLine(count); }
    bool Next(std::string_view& line) override { return reader_.Next(line); }
    uint64_t lineNumber() const override { return reader_.lineNumber(); }

private:
    LineReader& reader_;
};

// Decodes the block's lines up to its end line, flushing to writer as they pile up.
// When a line that cannot belong to the block stops it, that line is kept in stopLine.
// A line right after the begin line that is not data, or one of a data line's full
// length holding characters outside the alphabet, is a line that cannot be decoded;
// any other line that is not data, after some data, is text after a block cut short.
// Decoded bytes go to writer in pieces of flushSize bytes or a little more, and all of them
// however the block ends.
inline constexpr size_t kBlockFlushSize = 1 << 20;
BlockEnd DecodeBlock(BlockLines& reader, ByteSink& writer, std::optional<std::string>& stopLine,
                     size_t flushSize = kBlockFlushSize, const LineCodec& codec = kUuLines);

// The name's bytes when line begins a block.
inline std::optional<std::string> BlockNameOf(std::string_view line) {
    const std::optional<BeginLine> begin = ParseBeginLine(line);
    if (!begin) return std::nullopt;
    return std::string(begin->name);
}

// Walks a message's lines: for each begin line, the one that stopped the block before it
// included, calls decode(name, stopLine), which decodes the block that follows (DecodeBlock)
// and may leave the line that stopped it in stopLine. Gives the number of begin lines met.
template <typename Decode>
unsigned ForEachBlock(LineReader& reader, Decode&& decode) {
    unsigned blocks = 0;
    std::optional<std::string> carried;
    std::string_view line;
    for (;;) {
        std::optional<std::string> name;
        if (carried) {
            name = BlockNameOf(*carried);
            carried.reset();
        } else if (reader.Next(line)) {
            name = BlockNameOf(line);
        } else {
            break;
        }
        if (!name) continue;
        ++blocks;
        decode(*name, carried);
    }
    return blocks;
}

}  // namespace tolvane::archiver::uu
