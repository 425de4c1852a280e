#pragma once
// Decoding uuencoded data lines: judging a line by its count character, and the kernels
// that turn its characters into bytes.

#include <cstddef>
#include <string_view>

namespace tolvane::archiver::uu {

constexpr size_t kMaxLineBytes = 63;  // the count character's largest value

enum class LineKind {
    Data,     // a complete data line (its padding may be missing)
    Short,    // some significant characters missing, as when trailing blanks were
              // stripped in transit; taken only if the block goes on after it
    Invalid,  // not part of a block: the block was cut short before it
};

struct DataLine {
    LineKind kind;
    size_t count = 0;  // bytes the line carries
};

// Judges a line by its count character and length; its characters are checked while
// decoding.
DataLine Classify(std::string_view line);

// Decodes the count bytes of a classified line into to (room for kMaxLineBytes + 3);
// missing characters count as zero. False when a character of the line is not one of
// uuencoding's.
bool DecodeLine(std::string_view line, size_t count, char* to);

// The longest line the quick path takes: count, 84 characters, CR LF.
constexpr size_t kLongestPlainLine = 1 + 4 * 21 + 2;

// The quick path for the usual data line: a count, exactly its padded characters, and a
// line end right after them. Decodes it into to (room for kMaxLineBytes + 3) and gives
// the bytes the line and its line end take in ahead; 0 when the line is anything else
// (then the careful path judges it). The count of bytes decoded goes to count.
size_t DecodePlainLine(std::string_view ahead, char* to, size_t& count);

}  // namespace tolvane::archiver::uu
