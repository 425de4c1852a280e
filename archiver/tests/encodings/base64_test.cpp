// The base64 decoder: round trips in every line shape mail carries, fed every way at every
// level; the RFC 2045 rules (skipped characters, padding, what follows it) on literal
// cases, each the answer Python's binascii.a2b_base64 gives.
#include <gtest/gtest.h>

#include <string>

#include "archiver/encodings/base64_decoder.h"
#include "archiver/tests/encodings/feeding.h"
#include "archiver/tests/encodings/test_encoders.h"

namespace tolvane::archiver::encodings::testing {
namespace {

// Runs base64 text through a fresh decoder piece by piece and compares the bytes, the defect
// counts and the end state with an answer had some other way. DecodeText holds the calling
// sequence the tests share: Decode for each piece into a buffer sized for it, Finish once, and
// only then the defects and the ended flag. The three tests differ in their source of truth:
// random data that was encoded first, a table of literal answers, and the scalar level's result
// for the same text.
struct Decoded {
    Bytes bytes;
    Base64Defects defects;
    bool ended = false;
};

Decoded DecodeText(const std::string& text, SimdLevel level, Feeding feeding, uint32_t seed = 3) {
    Base64Decoder decoder(level);
    Decoded result;
    const Bytes input = ToBytes(text);
    Bytes room;
    size_t at = 0;
    for (const size_t piece : PieceSizes(input.size(), feeding, seed)) {
        // The room is sized afresh for each piece, so MaxOutput must hold for a piece on its own,
        // including what characters kept from earlier pieces add to it.
        room.resize(Base64Decoder::MaxOutput(piece));
        const size_t produced = decoder.Decode({input.data() + at, piece}, room.data());
        EXPECT_LE(produced, Base64Decoder::MaxOutput(piece));
        result.bytes.insert(result.bytes.end(), room.begin(), room.begin() + static_cast<ptrdiff_t>(produced));
        at += piece;
    }
    uint8_t last[2];
    // Finish may still give up to two bytes: three characters left without padding carry 18 bits,
    // which is two whole bytes. Defects are read after it, because a cut can only be known once
    // the input is over.
    const size_t lastBytes = decoder.Finish(last);
    result.bytes.insert(result.bytes.end(), last, last + lastBytes);
    result.defects = decoder.defects();
    result.ended = decoder.ended();
    return result;
}

TEST(Base64DecoderTest, RoundTripsEveryLineShapeEveryFeedingEveryLevel) {
    struct Shape {
        const char* name;
        // 0 keeps the whole text on one line. With 5 or 1, groups of four characters straddle the
        // line ends, so the decoder has to carry a part group over them.
        size_t lineLength;
        const char* lineEnd;
    } shapes[] = {
        {"76 a line, CR LF (RFC 2045)", 76, "\r\n"},
        {"76 a line, LF (saved on Unix)", 76, "\n"},
        {"64 a line (PEM)", 64, "\r\n"},
        {"one line", 0, "\n"},
        {"lines of 5, not whole groups", 5, "\r\n"},
        {"lines of 1", 1, "\n"},
    };
    for (const Shape& shape : shapes) {
        // 0 to 3 cover the empty input and each possible tail. 60001 bytes become 80004
        // characters, more than the largest random piece of 70000, so that feeding always splits
        // them.
        for (const size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{100}, size_t{60001}}) {
            const Bytes data = RandomBytes(size, static_cast<uint32_t>(size));
            const std::string text = Base64Text(data, shape.lineLength, shape.lineEnd);
            for (const SimdLevel level : AvailableSimd()) {
                for (const Feeding feeding : kFeedings) {
                    SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(size) + " bytes, " + SimdName(level) +
                                 ", " + FeedingName(feeding));
                    const Decoded d = DecodeText(text, level, feeding);
                    EXPECT_EQ(d.bytes, data);
                    EXPECT_EQ(d.defects.strayCharacters, 0u);
                    EXPECT_FALSE(d.defects.truncated);
                    // Sizes 1, 100 and 60001 leave one byte over and end in "==", 2 ends in "=",
                    // while 0 and 3 have no padding and so leave ended false.
                    EXPECT_EQ(d.ended, size % 3 != 0);  // padding ends the data
                }
            }
        }
    }
}

// Each row's bytes are binascii.a2b_base64's answer (non-strict) to the same text; where
// binascii raises instead ("Incorrect padding", a character left over), ours gives the
// bytes it has and notes the data as truncated.
struct RuleCase {
    const char* rule;
    std::string text;
    std::string decoded;
    // Blanks and line ends count nowhere. afterEnd counts alphabet characters only: in "aA==\r\n--
    // \r\nsig" the dashes are left out and s, i and g make 3.
    uint64_t stray, strayPadding, afterEnd;
    bool truncated;
};

// The truncated rows show what a part group yields: in "aGVsbG8" the last three characters still
// give "lo", while the single "b" left in "aGVsb" has only 6 bits and gives nothing.
const RuleCase kRules[] = {
    {"blanks, tabs and line ends inside groups", "aG V\tsb\r\nG8=", "hello", 0, 0, 0, false},
    {"characters outside the alphabet are skipped and counted", "aGV*sb!G8=", "hello", 2, 0, 0, false},
    {"bytes from 128 up are outside the alphabet", "aGV\x80sbG8\xFF=", "hello", 2, 0, 0, false},
    {"one pad after three characters ends the data", "aGk=aGk=", "hi", 0, 0, 3, false},
    {"two pads after two", "aA==aGk=", "h", 0, 0, 3, false},
    {"a lone pad after two does not end it", "aA=Gk=", "h\x01\xA4", 0, 1, 0, false},
    {"a pad at a group's start is skipped", "=aGk=", "hi", 0, 1, 0, false},
    {"a pad after one character is skipped", "a=Gk=", "hi", 0, 1, 0, false},
    {"no padding: the bytes given, the end noted", "aGVsbG8", "hello", 0, 0, 0, true},
    {"one character left over makes no byte", "aGVsb", "hel", 0, 0, 0, true},
    {"what follows the end is counted, not decoded", "aA==\r\n-- \r\nsig", "h", 0, 0, 3, false},
};

TEST(Base64DecoderTest, FollowsBinasciiOnEveryRule) {
    for (const RuleCase& c : kRules) {
        for (const SimdLevel level : AvailableSimd()) {
            for (const Feeding feeding : kFeedings) {
                SCOPED_TRACE(std::string(c.rule) + ", " + SimdName(level) + ", " + FeedingName(feeding));
                const Decoded d = DecodeText(c.text, level, feeding);
                EXPECT_EQ(ToString(d.bytes), c.decoded);
                EXPECT_EQ(d.defects.strayCharacters, c.stray);
                EXPECT_EQ(d.defects.strayPadding, c.strayPadding);
                EXPECT_EQ(d.defects.afterEnd, c.afterEnd);
                EXPECT_EQ(d.defects.truncated, c.truncated);
            }
        }
    }
}

// Long runs of the alphabet broken by every kind of skipped character at every offset, so
// the kernels' runs end everywhere: each level must give what the careful path gives.
TEST(Base64DecoderTest, EveryLevelDecodesBrokenRunsAsTheCarefulPathDoes) {
    // Seven characters before the terminator, matching the % 7 that picks one. A new breaker needs
    // that number raised as well.
    const char kBreakers[] = " \t\r\n*=\x80";
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        std::string text = Base64Text(RandomBytes(9000, seed), 0, "");
        Bytes noise = RandomBytes(text.size(), seed + 100);
        // The divisor seed % 5 + 2 runs from 2 to 6, so about one character in two is replaced at
        // the densest and one in six at the sparsest. A '=' that falls after three characters of a
        // group ends the data early, which is why afterEnd and ended are compared too.
        for (size_t i = 0; i < text.size(); ++i)
            if (noise[i] % (seed % 5 + 2) == 0 && (seed % 3 || text[i] != '=')) text[i] = kBreakers[noise[i] % 7];
        const Decoded careful = DecodeText(text, SimdLevel::Scalar, Feeding::Whole);
        for (const SimdLevel level : AvailableSimd()) {
            for (const Feeding feeding : {Feeding::Whole, Feeding::RandomPieces}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", " + SimdName(level) + ", " + FeedingName(feeding));
                // The seed goes on to PieceSizes, so the cuts between pieces move from round to
                // round as well as the breakers.
                const Decoded d = DecodeText(text, level, feeding, seed);
                EXPECT_EQ(d.bytes, careful.bytes);
                EXPECT_EQ(d.defects.strayCharacters, careful.defects.strayCharacters);
                EXPECT_EQ(d.defects.strayPadding, careful.defects.strayPadding);
                EXPECT_EQ(d.defects.afterEnd, careful.defects.afterEnd);
                EXPECT_EQ(d.ended, careful.ended);
            }
        }
    }
}

}  // namespace
}  // namespace tolvane::archiver::encodings::testing
