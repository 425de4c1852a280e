// Relies on held_ never passing kMaxHeldBlanks, so memory stays fixed whatever the input;
// every state's byte is decided by the next one alone, so any chunking gives the same.
#include "archiver/encodings/quoted_printable.h"

#include <cstring>

namespace tolvane::archiver::encodings {
namespace {

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }

}  // namespace

uint8_t* QuotedPrintableDecoder::GiveHeld(uint8_t* out) {
    std::memcpy(out, held_.data(), held_.size());
    out += held_.size();
    held_.clear();
    return out;
}

uint8_t* QuotedPrintableDecoder::Hold(uint8_t blank, uint8_t* out) {
    if (held_.size() == kMaxHeldBlanks) {
        ++defects_.longBlankRuns;
        out = GiveHeld(out);
    }
    held_.push_back(static_cast<char>(blank));
    return out;
}

size_t QuotedPrintableDecoder::Decode(std::span<const uint8_t> input, uint8_t* out) {
    uint8_t* const start = out;
    const uint8_t* in = input.data();
    const uint8_t* const end = in + input.size();
    while (in < end) {
        const uint8_t c = *in;
        switch (state_) {
            case State::Text:
                if (held_.empty()) {
                    // The plain run up to the next character that needs a look.
                    const uint8_t* run = in;
                    while (run < end && *run != '=' && *run != '\r' && *run != '\n' && !IsBlank(*run)) ++run;
                    std::memcpy(out, in, static_cast<size_t>(run - in));
                    out += run - in;
                    in = run;
                    if (in == end) break;
                }
                ++in;
                switch (*(in - 1)) {
                    case '=': state_ = State::Equals; break;
                    case '\r': state_ = State::Cr; break;
                    case '\n':
                        held_.clear();  // blanks at a line's end are dropped
                        *out++ = '\n';
                        break;
                    case ' ':
                    case '\t': out = Hold(*(in - 1), out); break;
                    default:
                        out = GiveHeld(out);
                        *out++ = *(in - 1);
                        break;
                }
                // Held blanks followed by '=' are data whatever the '=' turns out to be.
                if (state_ == State::Equals) out = GiveHeld(out);
                break;
            case State::Equals:
                ++in;
                if (HexValue(c) >= 0) {
                    digit_ = c;
                    state_ = State::EqualsHex;
                } else if (c == '=') {
                    *out++ = '=';  // binascii's reading of "==", from an old Python encoder
                    state_ = State::Text;
                } else if (IsBlank(c)) {
                    out = Hold(c, out);
                    state_ = State::EqualsBlanks;
                } else if (c == '\n') {
                    state_ = State::Text;  // soft line break
                } else if (c == '\r') {
                    state_ = State::EqualsCr;
                } else {
                    ++defects_.malformedEscapes;
                    *out++ = '=';
                    --in;  // the character after it is read as text
                    state_ = State::Text;
                }
                break;
            case State::EqualsHex:
                if (HexValue(c) >= 0) {
                    ++in;
                    *out++ = static_cast<uint8_t>(HexValue(digit_) << 4 | HexValue(c));
                } else {
                    ++defects_.malformedEscapes;
                    *out++ = '=';
                    *out++ = digit_;
                }
                state_ = State::Text;
                break;
            case State::EqualsBlanks:
                if (IsBlank(c)) {
                    ++in;
                    out = Hold(c, out);
                } else if (c == '\n') {
                    ++in;
                    held_.clear();
                    state_ = State::Text;
                } else if (c == '\r') {
                    ++in;
                    state_ = State::EqualsCr;
                } else {
                    // Not a soft break: the '=' and its blanks stand as they came.
                    ++defects_.malformedEscapes;
                    *out++ = '=';
                    out = GiveHeld(out);
                    state_ = State::Text;
                }
                break;
            case State::EqualsCr:
                if (c == '\n') {
                    ++in;
                    held_.clear();
                } else {
                    ++defects_.malformedEscapes;
                    *out++ = '=';
                    out = GiveHeld(out);
                    *out++ = '\r';
                }
                state_ = State::Text;
                break;
            case State::Cr:
                if (c == '\n') {
                    ++in;
                    held_.clear();
                    *out++ = '\r';
                    *out++ = '\n';
                } else {
                    // A CR alone is data, and so are the blanks before it.
                    out = GiveHeld(out);
                    *out++ = '\r';
                }
                state_ = State::Text;
                break;
        }
    }
    return static_cast<size_t>(out - start);
}

size_t QuotedPrintableDecoder::Finish(uint8_t* out) {
    uint8_t* const start = out;
    switch (state_) {
        case State::Text: break;
        case State::Equals: break;  // binascii drops a '=' that ends the data
        case State::EqualsHex:
            ++defects_.malformedEscapes;
            *out++ = '=';
            *out++ = digit_;
            break;
        case State::EqualsBlanks: break;  // a soft break at the end of the data
        case State::EqualsCr:
            // A CR alone ends no line: the '=' stands as it came.
            ++defects_.malformedEscapes;
            *out++ = '=';
            out = GiveHeld(out);
            *out++ = '\r';
            break;
        case State::Cr:
            out = GiveHeld(out);
            *out++ = '\r';
            break;
    }
    held_.clear();  // blanks at the data's end end its last line
    state_ = State::Text;
    return static_cast<size_t>(out - start);
}

}  // namespace tolvane::archiver::encodings
