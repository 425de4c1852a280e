// The quoted-printable decoder: round trips through our encoder over CR LF and LF lines,
// fed every way; the rules on literal cases, each against Python's binascii.a2b_qp with
// RFC 2045's one addition (blanks at a line's end dropped, which binascii keeps).
#include <gtest/gtest.h>

#include <string>

#include "archiver/encodings/quoted_printable.h"
#include "archiver/tests/encodings/feeding.h"
#include "archiver/tests/encodings/test_encoders.h"

namespace tolvane::archiver::encodings::testing {
namespace {

// One whole decode, put together from all pieces, so that runs with different feedings can be held
// against the same expected values.
struct Decoded {
    std::string text;
    QuotedPrintableDefects defects;
};

// Feeds text in the pieces PieceSizes gives and joins what each call writes. A result must not
// depend on where the cuts fall, so an escape or a run of blanks may be split between two calls.
Decoded DecodeText(const std::string& text, Feeding feeding, uint32_t seed = 5) {
    QuotedPrintableDecoder decoder;
    Decoded result;
    const Bytes input = ToBytes(text);
    Bytes room;
    size_t at = 0;
    for (const size_t piece : PieceSizes(input.size(), feeding, seed)) {
        // Sized anew for each piece by the decoder's own bound, not by the piece's length: a call
        // may also write what was held back from earlier pieces.
        room.resize(QuotedPrintableDecoder::MaxOutput(piece));
        const size_t produced = decoder.Decode({input.data() + at, piece}, room.data());
        result.text.append(room.begin(), room.begin() + static_cast<ptrdiff_t>(produced));
        at += piece;
    }
    // Finish takes no input but can still write, so it needs room too. In "ab=4" only the end of
    // the text shows that "=4" is no escape and has to be given out as it stands.
    room.resize(QuotedPrintableDecoder::MaxOutput(0));
    const size_t produced = decoder.Finish(room.data());
    result.text.append(room.begin(), room.begin() + static_cast<ptrdiff_t>(produced));
    // Read only after Finish, or an escape cut off by the end of the text, as in "ab=4", would be
    // missing from the count.
    result.defects = decoder.defects();
    return result;
}

TEST(QuotedPrintableDecoderTest, RoundTripsOverCrLfAndLfLines) {
    for (const char* lineEnd : {"\r\n", "\n"}) {
        for (const uint32_t seed : {1u, 2u, 3u}) {
            // Text with long lines, blanks before line ends, and every byte value.
            Bytes data = RandomBytes(20000, seed);
            // Bytes not divisible by 3 become one of eleven characters the rules care about: 7
            // gives '.', and 28 gives an LF since 28 % 11 is 6. Multiples of 3 stay as they are,
            // mostly bytes that need escaping.
            for (size_t i = 0; i < data.size(); ++i)
                if (data[i] % 3) data[i] = static_cast<uint8_t>(" \tabc=\n.xyz"[data[i] % 11]);
            std::string expected;
            // The encoder writes an LF of the data as lineEnd and the decoder passes line ends
            // through, so over CR LF lines the result is longer than the data.
            for (const uint8_t c : data) expected += c == '\n' ? std::string(lineEnd) : std::string(1, static_cast<char>(c));
            const std::string text = QuotedPrintableText(data, lineEnd);
            for (const Feeding feeding : kFeedings) {
                SCOPED_TRACE(std::string(lineEnd == std::string("\n") ? "LF" : "CR LF") + ", seed " + std::to_string(seed) +
                             ", " + FeedingName(feeding));
                const Decoded d = DecodeText(text, feeding);
                EXPECT_EQ(d.text, expected);
                EXPECT_EQ(d.defects.malformedEscapes, 0u);
            }
        }
    }
}

struct RuleCase {
    const char* rule;
    std::string text;
    std::string decoded;
    uint64_t malformed;
};

// In the "a==41" row the first two characters after 'a' make one '=' and "41" stays text; reading
// "=41" as an escape would give "a=A" instead.
const RuleCase kRules[] = {
    {"=XX in either case", "a=3Db=3db=0A", "a=b=b\n", 0},
    {"soft line break, CR LF and LF", "ab=\r\ncd=\nef", "abcdef", 0},
    {"blanks after a soft break's '=' are transport padding", "ab= \t\r\ncd", "abcd", 0},
    {"blanks at a line's end are dropped", "ab  \r\ncd\t\nef \t", "ab\r\ncd\nef", 0},
    {"blanks inside a line are kept", "a b\tc", "a b\tc", 0},
    {"an escaped blank at a line's end is kept", "ab=20\r\n", "ab \r\n", 0},
    {"'=' before what is no hex stays as it was", "a=G1b", "a=G1b", 1},
    {"'=' and one hex digit before other text", "a=Ax", "a=Ax", 1},
    {"\"==\" is one '=', as binascii reads it", "a==41", "a=41", 0},
    {"'=' then blanks then text is kept with them", "a= b", "a= b", 1},
    {"'=' at the very end is dropped", "ab=", "ab", 0},
    {"'=' and a digit at the end are kept", "ab=4", "ab=4", 1},
    {"a lone CR is data", "a\rb  \rc", "a\rb  \rc", 0},
    {"blanks before CR LF are dropped with it", "a  \r\n", "a\r\n", 0},
    {"8-bit bytes pass", "caf\xE9", "caf\xE9", 0},
};

TEST(QuotedPrintableDecoderTest, FollowsTheRules) {
    for (const RuleCase& c : kRules) {
        for (const Feeding feeding : kFeedings) {
            SCOPED_TRACE(std::string(c.rule) + ", " + FeedingName(feeding));
            const Decoded d = DecodeText(c.text, feeding);
            EXPECT_EQ(d.text, c.decoded);
            EXPECT_EQ(d.defects.malformedEscapes, c.malformed);
        }
    }
}

// Three full holds are given out as data and counted, and the blanks left in the fourth are
// dropped at the CR LF. The threes hold only while 3000 blanks fill the hold three times and not a
// fourth, so a change to kMaxHeldBlanks may need new numbers here.
TEST(QuotedPrintableDecoderTest, HoldsNoMoreThanItsRoomOfBlanks) {
    // Blanks past the hold's room are given as data (a line's end cannot be that far).
    const std::string blanks(3000, ' ');
    for (const Feeding feeding : kFeedings) {
        SCOPED_TRACE(FeedingName(feeding));
        const Decoded ending = DecodeText("a" + blanks + "\r\nb", feeding);
        EXPECT_EQ(ending.text, "a" + std::string(3 * QuotedPrintableDecoder::kMaxHeldBlanks, ' ') + "\r\nb");
        EXPECT_EQ(ending.defects.longBlankRuns, 3u);
        // With text after the blanks no line ends there, so all 3000 must come out, both those
        // given early and those still held.
        EXPECT_EQ(DecodeText("a" + blanks + "b", feeding).text, "a" + blanks + "b");
    }
}

}  // namespace
}  // namespace tolvane::archiver::encodings::testing
