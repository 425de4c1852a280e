#pragma once
// One uuencoded block: its begin and end lines, and its data lines decoded into a file.

#include <optional>
#include <string>
#include <string_view>

#include "archiver/unpack/byte_sink.h"
#include "archiver/uu/line_reader.h"

namespace tolvane::unpack {

// "begin", blank, octal mode, blank, name. Trailing blanks belong to the line, not the
// name (editors and mailers add them). Gives the name's bytes.
std::optional<std::string> ParseBeginLine(std::string_view line);

enum class BlockEnd {
    Complete,
    CutShort,  // the data stopped without an end line: the input ended, or other text follows
    BadLine,   // a line where data must be cannot be decoded (xxencoding, say, or damage)
};

// Decodes the block's lines up to its end line, flushing to writer as they pile up.
// When a line that cannot belong to the block stops it, that line is kept in stopLine.
// A line right after the begin line that is not data, or one of a data line's full
// length holding characters outside the alphabet, is a line that cannot be decoded;
// any other line that is not data, after some data, is text after a block cut short.
BlockEnd DecodeBlock(LineReader& reader, ByteSink& writer, std::optional<std::string>& stopLine);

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
            name = ParseBeginLine(*carried);
            carried.reset();
        } else if (reader.Next(line)) {
            name = ParseBeginLine(line);
        } else {
            break;
        }
        if (!name) continue;
        ++blocks;
        decode(*name, carried);
    }
    return blocks;
}

}  // namespace tolvane::unpack
