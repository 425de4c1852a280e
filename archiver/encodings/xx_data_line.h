#pragma once
// xxencoded data lines: uuencoding's layout (a count character, then four characters for
// every three bytes) with the alphabet "+-0-9A-Za-z", whose '+' stands for zero. Judged and
// decoded a line at a time, as the uu decoder's lines are; the caller's line reader gives
// the lines.

#include <cstddef>
#include <string_view>

namespace tolvane::archiver::encodings {

constexpr size_t kXxMaxLineBytes = 63;  // the count character's largest value ('z')

enum class XxLineKind {
    Data,     // a complete data line
    Short,    // characters missing at its end (trailing ones lost in transit)
    Invalid,  // not a data line: its count or length cannot be xx's
};

struct XxDataLine {
    XxLineKind kind;
    size_t count = 0;  // bytes the line carries
};

// The six bits an xx character stands for, or -1 for a character outside the alphabet.
int XxValue(char c);

// Judges a line (without its line end) by its count character and length; its characters
// are checked while decoding.
XxDataLine ClassifyXxLine(std::string_view line);

// Decodes the count bytes of a classified line into to (room for kXxMaxLineBytes + 3);
// missing characters count as zero, and so do characters outside the alphabet, which
// make it give false.
bool DecodeXxLine(std::string_view line, size_t count, char* to);

}  // namespace tolvane::archiver::encodings
