// The uu decoder over arbitrary text, as the archiver reads a news message: every begin
// line's block decoded into memory up to its end line, or until a line stops it (which
// may be the next block's begin line). Two checks beyond the sanitizers:
//
// - The message is read twice, once with reads that give all they are asked for and once
//   with short reads of random sizes (seeded by the input itself), which move where the
//   line reader's buffer ends: both must give the same blocks, ends and bytes.
// - Every line the quick path takes (count, exactly its padded characters, a line end) must
//   decode to the same bytes on the careful path that judges any line.

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archiver/fuzz/fuzz_check.h"
#include "archiver/fuzz/memory_io.h"
#include "archiver/uu/block.h"
#include "archiver/uu/data_line.h"
#include "archiver/base/line_reader.h"

namespace tolvane::archiver::fuzz {
namespace {

struct Block {
    std::string name;
    uu::BlockEnd end;
    std::string bytes;
    std::optional<std::string> stopLine;

    bool operator==(const Block&) const = default;
};

// The line reader's buffer and the block's output room, far smaller than the program's
// megabyte each: their ends fall in more places (a line longer than the buffer among
// them), and a run costs no large allocations.
struct Rooms {
    size_t lineBuffer;
    size_t blockFlush;
};

// As the extractor walks a message, without the names' checks and the files.
std::vector<Block> Blocks(const ByteRangeReader& input, Rooms rooms) {
    LineReader reader(input, rooms.lineBuffer);
    uu::ReaderLines lines(reader);
    std::vector<Block> blocks;
    uu::ForEachBlock(reader, [&](const std::string& name, std::optional<std::string>& stopLine) {
        MemorySink sink;
        const uu::BlockEnd end = uu::DecodeBlock(lines, sink, stopLine, rooms.blockFlush);
        blocks.push_back({name, end, sink.bytes(), stopLine});
    });
    return blocks;
}

// Each line start, by the line reader's rule: a line ends at CR LF, LF or a lone CR.
void CheckQuickPathAgrees(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const std::string_view ahead = text.substr(at, uu::kLongestPlainLine);
        char quick[uu::kMaxLineBytes + 3];
        size_t count = 0;
        const size_t lineEnd = std::min(text.find_first_of("\r\n", at), text.size());
        const std::string_view line = text.substr(at, lineEnd - at);
        size_t next = lineEnd;
        if (next < text.size()) next += text.compare(next, 2, "\r\n") == 0 ? 2 : 1;
        if (const size_t taken = uu::DecodePlainLine(ahead, quick, count)) {
            Check(taken == next - at, "the quick path took another line than the line reader gives");
            const uu::DataLine judged = uu::Classify(line);
            Check(judged.kind == uu::LineKind::Data && judged.count == count,
                  "the quick path took a line the careful path judges otherwise");
            char careful[uu::kMaxLineBytes + 3];
            Check(uu::DecodeLine(line, count, careful) && std::memcmp(quick, careful, count) == 0,
                  "the quick path decoded a line to other bytes than the careful path");
        }
        at = next;
    }
}

}  // namespace
}  // namespace tolvane::archiver::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using namespace tolvane::archiver;
    using namespace tolvane::archiver::fuzz;
    const std::span<const uint8_t> data(bytes, size);
    uint32_t seed = 2166136261u;
    for (const uint8_t byte : data) seed = (seed ^ byte) * 16777619u;
    const Rooms rooms{uu::kLongestPlainLine + seed % 4000, 1 + (seed >> 12) % 4096};
    const std::vector<Block> whole = Blocks(MemoryInput(data), rooms);
    const std::vector<Block> pieces = Blocks(MemoryInput(data, seed | 1), rooms);
    Check(whole == pieces, "read in short pieces, the message gives other blocks");
    CheckQuickPathAgrees(std::string_view(reinterpret_cast<const char*>(bytes), size));
    return 0;
}
