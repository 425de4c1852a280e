#pragma once
// Quoted-printable (RFC 2045) decoded as it comes, in chunks of any size, over CR LF or LF
// lines: "=XX" (either case) is the byte, "=" with only blanks after it before the line
// end is a soft line break, blanks at a line's end are dropped, and a '=' that starts
// neither is kept as it stands, as Python's binascii keeps it (with its "==" read as one
// '='). Line ends are kept as they came.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tolvane::archiver::encodings {

struct QuotedPrintableDefects {
    uint64_t malformedEscapes = 0;  // '=' kept as it stands
    uint64_t longBlankRuns = 0;     // blanks given as data before a line end was known
};

class QuotedPrintableDecoder {
public:
    // A run of blanks is held until what follows it tells whether it ends a line; past
    // this many (a line is at most 998 characters, RFC 5322) they are given as data.
    static constexpr size_t kMaxHeldBlanks = 998;

    // The most one call writes for an input of that size: its own bytes and what was held.
    static constexpr size_t MaxOutput(size_t inputSize) { return inputSize + kMaxHeldBlanks + 3; }

    // Decodes input into out (room for MaxOutput(input.size())); gives the bytes written.
    size_t Decode(std::span<const uint8_t> input, uint8_t* out);

    // The end of the data: what is held is given as the line end would have it (blanks
    // at the end dropped, a '=' or "=X" kept). Gives the bytes written (at most
    // kMaxHeldBlanks + 3).
    size_t Finish(uint8_t* out);

    const QuotedPrintableDefects& defects() const { return defects_; }

private:
    enum class State : uint8_t {
        Text,
        Equals,       // after '='
        EqualsHex,    // after '=' and one hex digit (in digit_)
        EqualsBlanks, // after '=' and blanks (held): a soft break if the line ends
        EqualsCr,     // after '=' (and blanks) and CR: a soft break if LF follows
        Cr,           // after a CR in text (blanks held before it)
    };

    uint8_t* GiveHeld(uint8_t* out);
    uint8_t* Hold(uint8_t blank, uint8_t* out);

    State state_ = State::Text;
    uint8_t digit_ = 0;
    std::string held_;  // blanks not yet known to end a line
    QuotedPrintableDefects defects_;
};

}  // namespace tolvane::archiver::encodings
