#pragma once
// The keyword lines of a yEnc part (draft 1.3): "=ybegin" with line=, size=, name= (the rest
// of the line, its blanks at either end cut), part= and total=; "=ypart" with begin= and
// end=; "=yend" with size=, part=, pcrc32= and crc32=. As real posts write them: keywords in
// any order, blanks after them, CRCs of 8 or 16 hex digits in either case (a 64-bit pcrc32
// keeps its low 32 bits), "=ypart" on the "=ybegin" line, total= or part= left out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::archiver::message {

// The largest file a yEnc header may declare: its parts are written where they belong, so
// a lying size would make a file that large.
inline constexpr uint64_t kLargestYencFile = uint64_t{64} << 30;

struct YencBegin {
    std::string name;  // the name's bytes
    uint64_t size = 0;
    std::optional<uint32_t> part;
    std::optional<uint32_t> total;
    std::optional<uint64_t> line;
    // An "=ypart" on the same line, after the name: its begin and end.
    std::optional<uint64_t> partBegin;
    std::optional<uint64_t> partEnd;
};

struct YencPart {
    uint64_t begin = 0;  // from 1, as the line gives it
    uint64_t end = 0;    // included
};

struct YencEnd {
    std::optional<uint64_t> size;
    std::optional<uint32_t> part;
    std::optional<uint32_t> partCrc;
    std::optional<uint32_t> crc;
};

// line: the whole line, from its "=y" on, without its line end. Nothing when it is not
// such a line, or lacks what the keyword must have (=ybegin: size= and name=; =ypart:
// begin= and end=, begin from 1, end not before it).
std::optional<YencBegin> ParseYencBegin(std::string_view line);
std::optional<YencPart> ParseYencPart(std::string_view line);
std::optional<YencEnd> ParseYencEnd(std::string_view line);

}  // namespace tolvane::archiver::message
