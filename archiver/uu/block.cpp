#include "archiver/uu/block.h"

#include <cstring>
#include <memory>

#include "archiver/uu/data_line.h"

namespace tolvane::archiver::uu {
namespace {

std::string_view TrimEnd(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool IsEndLine(std::string_view line) { return TrimEnd(line) == "end"; }

// Collects decoded bytes and hands them to the writer in large pieces. Uninitialised, so
// a small block touches only the pages it fills.
class OutputBuffer {
public:
    OutputBuffer(ByteSink& writer, size_t size)
        : writer_(writer), size_(size), bytes_(new char[size + kMaxLineBytes + 3]) {}

    // Room for one decoded line; Add(count) keeps count bytes of it.
    char* Room() { return bytes_.get() + used_; }
    void Add(size_t count) {
        used_ += count;
        if (used_ >= size_) Flush();
    }
    void Append(const std::string& bytes) {
        std::memcpy(Room(), bytes.data(), bytes.size());
        Add(bytes.size());
    }
    void Flush() {
        writer_.Write(bytes_.get(), used_);
        used_ = 0;
    }

private:
    ByteSink& writer_;
    size_t size_;
    std::unique_ptr<char[]> bytes_;
    size_t used_ = 0;
};

// However the block ends, what it decoded goes to the writer: a part of a post split over
// messages ends without its end line.
BlockEnd Ended(OutputBuffer& out, const std::optional<std::string>& shortLine, BlockEnd end) {
    if (shortLine) out.Append(*shortLine);
    out.Flush();
    return end;
}

}  // namespace

BlockEnd DecodeBlock(BlockLines& reader, ByteSink& writer, std::optional<std::string>& stopLine, size_t flushSize,
                     const LineCodec& codec) {
    OutputBuffer out(writer, flushSize);
    bool anyData = false;
    std::optional<std::string> shortLine;  // bytes of a short line, held until the block goes on
    char held[kMaxLineBytes + 3];          // the line after it, until the short one is out
    for (;;) {
        size_t count = 0;
        char* const to = shortLine ? held : out.Room();
        const size_t taken = codec.plainLine ? codec.plainLine(reader.Ahead(kLongestPlainLine), to, count) : 0;
        if (taken > 0) {
            // A data line after a short one: the short one was data cut by transit.
            if (shortLine) {
                out.Append(*shortLine);
                shortLine.reset();
                std::memcpy(out.Room(), held, count);
            }
            reader.SkipLine(taken);
            out.Add(count);
            anyData = true;
            continue;
        }
        std::string_view line;
        if (!reader.Next(line)) return Ended(out, shortLine, BlockEnd::CutShort);
        if (IsEndLine(line)) return Ended(out, shortLine, BlockEnd::Complete);
        const DataLine data = codec.classify(line);
        char bytes[kMaxLineBytes + 3];
        if (data.kind == LineKind::Invalid || !codec.decode(line, data.count, bytes)) {
            stopLine = std::string(line);
            return Ended(out, shortLine, anyData && data.kind != LineKind::Data ? BlockEnd::CutShort : BlockEnd::BadLine);
        }
        anyData = true;
        if (shortLine) {
            out.Append(*shortLine);
            shortLine.reset();
        }
        if (data.kind == LineKind::Short) {
            shortLine = std::string(bytes, data.count);
        } else {
            std::memcpy(out.Room(), bytes, data.count);
            out.Add(data.count);
        }
    }
}

}  // namespace tolvane::archiver::uu
