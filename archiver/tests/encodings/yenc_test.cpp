// The yEnc body decoder: round trips through our encoder with every quirk real posts carry,
// fed whole, a byte at a time and in random pieces, at every vector level the processor
// has; the decoding rules on small literal cases; vector kernels against the careful path
// on hostile text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "archiver/encodings/crc32.h"
#include "archiver/tests/encodings/feeding.h"
#include "archiver/tests/encodings/test_encoders.h"
#include "archiver/encodings/yenc_decoder.h"

namespace tolvane::archiver::encodings::testing {
namespace {

struct Decoded {
    Bytes bytes;
    YencStop stop = YencStop::None;
    size_t stopAt = 0;  // absolute offset just past the stop
    uint32_t crc = 0;
    uint64_t escapedLineEnds = 0;
    YencDecoder::State state{};
    // Where the stopping line starts, absolute; or, when it began in an earlier piece,
    // SIZE_MAX and the stopping piece's start. Not compared between feedings.
    size_t lineStartAt = 0;
    size_t stopPieceStart = 0;

    bool operator==(const Decoded& o) const {
        return bytes == o.bytes && stop == o.stop && stopAt == o.stopAt && crc == o.crc &&
               escapedLineEnds == o.escapedLineEnds && state == o.state;
    }
};

Decoded DecodeBody(const std::string& text, bool undoDots, SimdLevel level, Feeding feeding, uint32_t seed = 7) {
    YencDecoder decoder({.undoDotStuffing = undoDots, .crc = true, .simd = level});
    Decoded result;
    const Bytes input = ToBytes(text);
    size_t at = 0;
    Bytes room;
    for (const size_t piece : PieceSizes(input.size(), feeding, seed)) {
        room.resize(piece);
        const auto r = decoder.Decode({input.data() + at, piece}, room.data());
        EXPECT_LE(r.produced, piece);
        result.bytes.insert(result.bytes.end(), room.begin(), room.begin() + static_cast<ptrdiff_t>(r.produced));
        if (r.stop != YencStop::None) {
            result.stop = r.stop;
            result.stopAt = at + r.consumed;
            result.lineStartAt = r.lineBegunBefore ? SIZE_MAX : at + r.lineStart;
            result.stopPieceStart = at;
            break;
        }
        EXPECT_EQ(r.consumed, piece);
        at += piece;
    }
    result.crc = decoder.crc();
    result.escapedLineEnds = decoder.defects().escapedLineEnds;
    result.state = decoder.state();
    return result;
}

struct StyleCase {
    const char* name;
    YencStyle style;
    bool undoDots;
};

const StyleCase kStyles[] = {
    {"posted: 128 per line, CR LF", {}, false},
    {"saved with LF lines", {.crlf = false}, false},
    {"lines of 255 (past uudeview's buffer)", {.lineLength = 255}, false},
    {"lines of 1000, far past line=", {.lineLength = 1000}, false},
    {"lines of 1", {.lineLength = 1}, false},
    {"lines of 63, blocks end mid-line", {.lineLength = 63}, false},
    {"every byte escaped", {.escapeEverything = true}, false},
    {"every byte escaped, lines of 7", {.lineLength = 7, .escapeEverything = true}, false},
    {"blanks and tabs escaped at line ends", {.plainBlanks = false}, false},
    {"dots escaped at line starts", {.plainDots = false}, false},
    {"raw capture: dots doubled, undone", {.dotStuffing = true}, true},
    {"raw capture, lines of 2", {.lineLength = 2, .dotStuffing = true}, true},
    {"raw capture, LF lines", {.crlf = false, .dotStuffing = true}, true},
};

// Data rich in what the escapes and line starts care about: the bytes that encode to
// NUL, LF, CR, '=', '.', blank, tab and 'y'.
Bytes AwkwardData(size_t size, uint32_t seed) {
    Bytes data = RandomBytes(size, seed);
    const uint8_t awkward[] = {214, 224, 227, 19, 4, 246, 223, 79};
    for (size_t i = 0; i < size; i += 3) data[i] = awkward[(data[i] >> 2) % 8];
    return data;
}

// The levels every test here runs are those the processor has; the log says which.
TEST(SimdLevelTest, LevelsRunInOrderFromScalarAndAnUnknownOneFallsBack) {
    const std::vector<SimdLevel> levels = AvailableSimd();
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.front(), SimdLevel::Scalar);
    EXPECT_EQ(levels.back(), BestSimd());
    std::string names;
    for (size_t i = 0; i < levels.size(); ++i) {
        EXPECT_EQ(static_cast<size_t>(levels[i]), i);
        names += std::string(i ? ", " : "") + SimdName(levels[i]);
    }
    std::printf("vector levels this processor runs: %s\n", names.c_str());
    EXPECT_EQ(Usable(SimdLevel::Avx512), BestSimd());
    EXPECT_EQ(Usable(SimdLevel::Scalar), SimdLevel::Scalar);
    EXPECT_EQ(YencDecoder({.simd = SimdLevel::Avx512}).simd(), BestSimd());
}

TEST(YencDecoderTest, RoundTripsEveryStyleEveryFeedingEveryLevel) {
    for (const StyleCase& c : kStyles) {
        for (const size_t size : {size_t{0}, size_t{1}, size_t{200}, size_t{70001}}) {
            const Bytes data = size % 2 ? AwkwardData(size, 3) : RandomBytes(size, 5);
            const std::string lineEnd = c.style.crlf ? "\r\n" : "\n";
            const std::string body = YencBody(data, c.style) + "=yend size=" + std::to_string(size) + lineEnd;
            for (const SimdLevel level : AvailableSimd()) {
                for (const Feeding feeding : kFeedings) {
                    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size) + " bytes, " + SimdName(level) + ", " +
                                 FeedingName(feeding));
                    const Decoded d = DecodeBody(body, c.undoDots, level, feeding);
                    EXPECT_EQ(d.bytes, data);
                    EXPECT_EQ(d.crc, Crc32(0, data));
                    EXPECT_EQ(d.stop, YencStop::Keyword);
                    EXPECT_EQ(body.substr(d.stopAt, 4), "end ");
                    if (d.lineStartAt != SIZE_MAX) {
                        EXPECT_EQ(d.lineStartAt, body.rfind("=yend"));
                    } else {
                        EXPECT_LT(body.rfind("=yend"), d.stopPieceStart);
                    }
                    EXPECT_EQ(d.escapedLineEnds, 0u);
                }
            }
        }
    }
}

// Each row: a body, what it decodes to (the bytes before any encoding), and where it stops.
struct RuleCase {
    const char* rule;
    std::string body;
    bool undoDots;
    std::string decoded;  // already less 42 / 106: given as the original bytes
    YencStop stop;
    std::string restAfterStop;
    uint64_t escapedLineEnds = 0;
};

// What plain characters decode to.
std::string Minus42(const std::string& text) {
    std::string out;
    for (const char c : text) out += static_cast<char>(static_cast<uint8_t>(c) - 42);
    return out;
}

// Pieces joined by appending (GCC 12 misreads a chain of operator+ here as overlapping copies).
std::string Cat(std::initializer_list<std::string> pieces) {
    std::string out;
    for (const std::string& piece : pieces) out.append(piece);
    return out;
}

std::vector<RuleCase> RuleCases() {
    return {
        {"blanks and tabs at line starts and ends are data", " \tab \t\r\n \t\r\n=yend", false,
         Cat({"\xF6\xDF", "\x37\x38", "\xF6\xDF\xF6\xDF"}), YencStop::Keyword, "end"},
        {"an escape decodes whatever follows it", "=@=J=M=}=\x01", false, "\xD6\xE0\xE3\x13\x97",
         YencStop::None, ""},
        {"an escaped CR or LF is data, and counted", "a=\rb=\nc\r\n", false,
         Cat({Minus42("a"), "\xA3", Minus42("b"), "\xA0", Minus42("c")}), YencStop::None, "", 2},
        {"\"==\" is an escaped '='", "==a", false, Cat({"\xD3", Minus42("a")}), YencStop::None, ""},
        {"=y inside a line is an escaped 'y'", "a=yb", false, Cat({Minus42("a"), "\x0F", Minus42("b")}), YencStop::None, ""},
        {"=y at a line start stops", "ab\r\n=ypart begin=1", false, Minus42("ab"), YencStop::Keyword, "part begin=1"},
        {"=y after a lone CR stops", "ab\r=yend", false, Minus42("ab"), YencStop::Keyword, "end"},
        {"=y right at the start stops", "=yend size=0", false, "", YencStop::Keyword, "end size=0"},
        {"an escaped byte at a line start", "a\r\n=}b", false, Cat({Minus42("a"), "\x13", Minus42("b")}), YencStop::None, ""},
        {"dots are data in a saved file", "a\r\n..b\r\n.\r\n", false, Minus42("a..b."), YencStop::None, ""},
        {"a doubled dot undone", "a\r\n..b\r\n.c", true, Minus42("a.bc"), YencStop::None, ""},
        {"a lone dot line ends the article", "a\r\n.\r\nnext", true, Minus42("a"), YencStop::ArticleEnd, "\r\nnext"},
        {"a lone dot ends the article on LF lines", "a\n.\n", true, Minus42("a"), YencStop::ArticleEnd, "\n"},
        {"a stuffed keyword line stops", "a\r\n.=yend", true, Minus42("a"), YencStop::Keyword, "end"},
        {"an escape at a stuffed line start", "a\r\n.=}", true, Cat({Minus42("a"), "\x13"}), YencStop::None, ""},
        {"blank lines are nothing", "\r\n\r\n\n\na\r\n\r\n", false, Minus42("a"), YencStop::None, ""},
        {"a trailing escape waits for its byte", "ab=", false, Minus42("ab"), YencStop::None, ""},
    };
}

TEST(YencDecoderTest, DecodesByTheRules) {
    for (const RuleCase& c : RuleCases()) {
        for (const SimdLevel level : AvailableSimd()) {
            for (const Feeding feeding : kFeedings) {
                SCOPED_TRACE(std::string(c.rule) + ", " + SimdName(level) + ", " + FeedingName(feeding));
                const Decoded d = DecodeBody(c.body, c.undoDots, level, feeding);
                EXPECT_EQ(ToString(d.bytes), c.decoded);
                EXPECT_EQ(d.stop, c.stop);
                if (c.stop != YencStop::None) {
                    EXPECT_EQ(c.body.substr(d.stopAt), c.restAfterStop);
                    const size_t lineEnd = c.body.find_last_of("\r\n", d.stopAt - 1);
                    const size_t lineStart = lineEnd == std::string::npos ? 0 : lineEnd + 1;
                    if (d.lineStartAt == SIZE_MAX) {
                        EXPECT_LT(lineStart, d.stopPieceStart);  // it began in an earlier piece
                    } else {
                        EXPECT_EQ(d.lineStartAt, lineStart);
                    }
                }
                EXPECT_EQ(d.escapedLineEnds, c.escapedLineEnds);
            }
        }
    }
}

TEST(YencDecoderTest, ResumesAfterAKeywordLineWithTheNextPart) {
    const Bytes first = RandomBytes(3000, 11), second = RandomBytes(5000, 12);
    const std::string text = YencBody(first, {}) + "=yend size=3000 part=1\r\n";
    YencDecoder decoder;
    Bytes out(text.size());
    auto r = decoder.Decode(ToBytes(text), out.data());
    ASSERT_EQ(r.stop, YencStop::Keyword);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<ptrdiff_t>(r.produced)), first);
    EXPECT_EQ(decoder.crc(), Crc32(0, first));
    decoder.StartPart();
    const std::string next = YencBody(second, {});
    out.resize(next.size());
    r = decoder.Decode(ToBytes(next), out.data());
    EXPECT_EQ(r.stop, YencStop::None);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<ptrdiff_t>(r.produced)), second);
    EXPECT_EQ(decoder.crc(), Crc32(0, second));
    EXPECT_EQ(decoder.decodedSize(), second.size());
}

// Text dense in every byte the decoder looks at, so blocks of every kind (escapes at block
// ends, "==", line starts with '=' or '.', lone CRs) meet the kernels; each level must give
// what the careful path gives, stop where it stops and end in the same state.
TEST(YencDecoderTest, EveryLevelDecodesHostileTextAsTheCarefulPathDoes) {
    const char kAlphabet[] = "==\r\n.y.a \t";
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Bytes noise = RandomBytes(20000, seed);
        for (auto& b : noise)
            if (b % 4) b = static_cast<uint8_t>(kAlphabet[b % 10]);
        std::string text = ToString(noise);
        // Keep "=y" line starts away so most of the text is decoded, except for some seeds.
        if (seed % 5) {
            for (size_t i = 0; i + 1 < text.size(); ++i)
                if (text[i] == '=' && text[i + 1] == 'y') text[i + 1] = 'x';
        }
        for (const bool undoDots : {false, true}) {
            const Decoded careful = DecodeBody(text, undoDots, SimdLevel::Scalar, Feeding::Whole);
            for (const SimdLevel level : AvailableSimd()) {
                for (const Feeding feeding : {Feeding::Whole, Feeding::RandomPieces}) {
                    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + SimdName(level) + ", " + FeedingName(feeding) +
                                 (undoDots ? ", dots undone" : ""));
                    EXPECT_EQ(DecodeBody(text, undoDots, level, feeding, seed), careful);
                }
            }
        }
    }
}

}  // namespace
}  // namespace tolvane::archiver::encodings::testing
