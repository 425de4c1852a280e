#pragma once
// The body of a yEnc part (draft 1.3) decoded as it comes, in chunks of any size: every
// byte after an escape '=' is (c - 106) mod 256, others (c - 42) mod 256; unescaped CR and
// LF are dropped, and nothing else of a line (blanks, tabs, lines longer than line=) is
// special. Decoding stops at a line that starts with "=y" (=yend, =ypart), which the
// caller reads; with dot-stuffing undone (a raw capture of a news server's answer) a '.'
// that starts a line is dropped and a line of a lone '.' ends the article.

#include <cstddef>
#include <cstdint>
#include <span>

#include "archiver/encodings/simd_level.h"

namespace tolvane::archiver::encodings {

enum class YencStop {
    None,        // all of the input decoded; more may follow
    Keyword,     // a line starting with "=y": consumed is just past the 'y' (the '=' may
                 // have been the previous input's last byte), the keyword line goes on there
    ArticleEnd,  // dot-stuffing undone, a line of a lone '.': consumed is just past the '.'
};

struct YencDefects {
    uint64_t escapedLineEnds = 0;  // "=" right before CR or LF: the CR or LF taken as data
};

class YencDecoder {
public:
    struct Options {
        bool undoDotStuffing = false;
        bool crc = true;  // keep the CRC-32 of the bytes decoded
        SimdLevel simd = BestSimd();
    };

    struct Result {
        size_t consumed = 0;  // input bytes read (all of it unless stopped)
        size_t produced = 0;  // bytes written to out
        YencStop stop = YencStop::None;
        // After a stop: where the stopping line starts in input (its '=', or the stuffed
        // '.' before it), unless that was in an earlier input (lineBegunBefore).
        size_t lineStart = 0;
        bool lineBegunBefore = false;
    };

    YencDecoder() : YencDecoder(Options{}) {}
    explicit YencDecoder(Options options);

    // Decodes input into out, which has room for input.size() bytes. After a stop the
    // decoder stands at a line start: the caller hands it the input after the keyword
    // line when another part's body follows.
    Result Decode(std::span<const uint8_t> input, uint8_t* out);

    // Forgets the part's CRC, size and defects; the state goes back to a line start.
    void StartPart();

    uint32_t crc() const { return crc_; }
    uint64_t decodedSize() const { return decoded_; }
    const YencDefects& defects() const { return defects_; }
    SimdLevel simd() const { return simd_; }

    // Where the decoder stands between calls (also what the fuzz target compares).
    enum class State : uint8_t {
        LineStart,    // after CR or LF (or nothing yet)
        Inside,       // within a line
        Escape,       // after an escape '='
        LineStartEq,  // a line began with '=': "=y" or an escaped byte
        LineStartDot, // dot-stuffing undone, a line began with '.'
    };
    State state() const { return state_; }

private:
    Result DecodeSlice(const uint8_t* in, size_t size, uint8_t* out);

    bool undoDotStuffing_;
    bool keepCrc_;
    SimdLevel simd_;
    State state_ = State::LineStart;
    const uint8_t* lineStart_ = nullptr;  // within the input of the call under way
    uint32_t crc_ = 0;
    uint64_t decoded_ = 0;
    YencDefects defects_;
};

}  // namespace tolvane::archiver::encodings
