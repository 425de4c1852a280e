// The base64 decoder over arbitrary text. Checks beyond the sanitizers:
// - a slow reference written here (binascii.a2b_base64's loop, non-strict, with our
//   counts) gives the same bytes and defects;
// - every vector level gives what the careful path gives, whole and in random pieces.
// Seeds (TOLVANE_FUZZ_WHOLE_SEEDS) are our encoder's text: none may have a defect.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "archiver/encodings/base64_decoder.h"
#include "archiver/fuzz/encoding_fuzz.h"

namespace tolvane::fuzz::encodings {
namespace {

using namespace tolvane::archiver::encodings;

// The result of one run, from the reference or from the decoder. The defaulted comparison takes in
// every field, so two runs agree only if the bytes, the three counts and both flags all match.
struct Outcome {
    std::vector<uint8_t> bytes;
    uint64_t stray = 0, strayPadding = 0, afterEnd = 0;
    bool truncated = false, ended = false;
    bool operator==(const Outcome&) const = default;
};

// Gives 0 to 63 for a character of the alphabet and -1 for anything else, '=' included.
int Value(uint8_t c) {
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t at = alphabet.find(static_cast<char>(c));
    return c && at != std::string_view::npos ? static_cast<int>(at) : -1;
}

// quadPos counts the data characters in the open group of four, pads the '=' seen since the last
// of them, and left holds the bits not yet written out.
Outcome Reference(std::span<const uint8_t> in) {
    Outcome o;
    unsigned quadPos = 0, pads = 0, left = 0;
    size_t i = 0;
    for (; i < in.size(); ++i) {
        const uint8_t c = in[i];
        if (c == '=') {
            // After two data characters it takes two '=' to end the text, after three only one.
            // The && keeps pads untouched below two, where the '=' is stray.
            if (quadPos >= 2 && quadPos + ++pads >= 4) {
                o.ended = true;
                ++i;
                break;
            }
            if (quadPos < 2) ++o.strayPadding;
            continue;
        }
        const int v = Value(c);
        if (v < 0) {
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') ++o.stray;
            continue;
        }
        // Only a data character breaks a run of padding; blanks and stray characters skip this
        // line, so "QQ= =" still ends the text.
        pads = 0;
        // "TWFu" has the values 19, 22, 5, 46: 19<<2|1 is 77, 6<<4|1 is 97, 1<<6|46 is 110, which
        // spells "Man".
        switch (quadPos) {
            case 0: left = v; quadPos = 1; break;
            case 1: o.bytes.push_back(static_cast<uint8_t>(left << 2 | v >> 4)); left = v & 15; quadPos = 2; break;
            case 2: o.bytes.push_back(static_cast<uint8_t>(left << 4 | v >> 2)); left = v & 3; quadPos = 3; break;
            case 3: o.bytes.push_back(static_cast<uint8_t>(left << 6 | v)); quadPos = 0; break;
        }
    }
    for (; i < in.size(); ++i) o.afterEnd += Value(in[i]) >= 0;
    // A group ended by padding leaves quadPos at 2 or 3, hence the test of ended. Input that stops
    // on a full group leaves ended false.
    if (!o.ended && quadPos != 0) {
        o.truncated = true;
        o.ended = true;
    }
    return o;
}

Outcome Decode(std::span<const uint8_t> in, SimdLevel level, uint32_t pieceSeed) {
    Base64Decoder decoder(level);
    Outcome o;
    std::vector<uint8_t> room;
    // A seed of 0 means one piece. The braces make a list holding the size, not a vector of that
    // many zeros.
    const std::vector<size_t> pieces = pieceSeed ? Pieces(in.size(), pieceSeed) : std::vector<size_t>{in.size()};
    size_t at = 0;
    for (const size_t piece : pieces) {
        room.resize(Base64Decoder::MaxOutput(piece));
        const size_t n = decoder.Decode(in.subspan(at, piece), room.data());
        Check(n <= Base64Decoder::MaxOutput(piece), "wrote past MaxOutput");
        o.bytes.insert(o.bytes.end(), room.begin(), room.begin() + static_cast<ptrdiff_t>(n));
        at += piece;
    }
    uint8_t last[2];
    const size_t n = decoder.Finish(last);
    o.bytes.insert(o.bytes.end(), last, last + n);
    // Read after Finish, since only the end of the input shows that a group was cut short.
    o.stray = decoder.defects().strayCharacters;
    o.strayPadding = decoder.defects().strayPadding;
    o.afterEnd = decoder.defects().afterEnd;
    o.truncated = decoder.defects().truncated;
    o.ended = decoder.ended();
    return o;
}

}  // namespace
}  // namespace tolvane::fuzz::encodings

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using namespace tolvane::fuzz::encodings;
    const std::span<const uint8_t> text(bytes, size);
    const Outcome expected = Reference(text);
    const Outcome careful = Decode(text, SimdLevel::Scalar, 0);
    Check(careful == expected, "the decoder differs from the reference");
    const uint32_t seed = SeedOf(text);
    for (const SimdLevel level : AvailableSimd()) {
        Check(Decode(text, level, 0) == careful, "a vector level differs from the careful path");
        Check(Decode(text, level, seed) == careful, "fed in pieces, a level differs from the careful path");
    }
    // ended is not asked for: text whose last group is full carries no '='.
    if (WholeSeeds())
        Check(!expected.truncated && expected.stray == 0 && expected.strayPadding == 0 && expected.afterEnd == 0,
              "a seed has a defect");
    return 0;
}
