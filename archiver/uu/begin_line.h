#pragma once
// What a uuencode begin line is, for every part of the program that looks for one: the
// detector that picks the files Tolvane hands to the archiver, the archiver's uudecoder,
// and the report's list of a message's attachments. One rule, so that what the detector
// hands on is decoded, and what the report names is what the decoder took.
//
// The rule is the detector's: "begin " (lower case, one blank) at the line's start, three
// octal digits, and at least three bytes more, so that the text after "begin " is six
// bytes long at least. Nothing after the three digits is checked: "begin 6440ab" is a
// begin line, "begin 644 a" is not. Portable: no windows.h.

#include <cstddef>
#include <optional>
#include <string_view>

namespace tolvane::archiver::uu {

// The bytes the rule looks at: "begin " and the three digits.
inline constexpr std::size_t kBeginLineCheckedBytes = 9;
// The shortest begin line: those and three bytes more.
inline constexpr std::size_t kShortestBeginLine = 12;

// Whether byte may stand at position (below kBeginLineCheckedBytes) of a begin line. The
// detector checks its lines byte by byte as they stream past, with this.
constexpr bool FitsBeginLineAt(std::size_t position, unsigned char byte) {
    if (position < 6) return byte == static_cast<unsigned char>("begin "[position]);
    return byte >= '0' && byte <= '7';
}

// line: as a reader hands it out, without its line end.
bool IsBeginLine(std::string_view line);

struct BeginLine {
    std::string_view mode;  // the octal digits after "begin ": three or more
    // The rest, without the blanks and tabs around it, as uudecode's "begin %o %s" reads
    // it: "begin 0644 a.jpg" names a.jpg, "begin 6440ab" names ab. May be empty (the
    // line "begin 644   "): the decoder reports such a block rather than pass it by.
    std::string_view name;
};

// The mode and name of a begin line; nothing for any other line. Views into line.
std::optional<BeginLine> ParseBeginLine(std::string_view line);

}  // namespace tolvane::archiver::uu
