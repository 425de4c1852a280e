// Every decoder against independent ones, on inputs real tools made: the fixtures of
// make-encoding-fixtures.py (python3-sabyenc, uudeview, Python's binascii), each decoded
// whole, a byte at a time and in random pieces, and yEnc at every vector level.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "archiver/encodings/base64_decoder.h"
#include "archiver/encodings/binhex_decoder.h"
#include "archiver/encodings/quoted_printable.h"
#include "archiver/tests/encodings/feeding.h"
#include "archiver/encodings/uu_or_xx.h"
#include "archiver/encodings/xx_data_line.h"
#include "archiver/encodings/yenc_decoder.h"

namespace tolvane::archiver::encodings::testing {
namespace {

// Decodes fixture files and compares the result with the output stored beside them. A table,
// cases.tsv, names each case's kind, input, expected output and options; CasesOf loads it once and
// hands each test the cases of its kind. The streaming decoders are then driven in the order they
// need: Decode over the pieces, stopping where the decoder reports an end, and Finish where the
// format has one. The xx and judge tests work on whole lines instead. The environment variable
// TOLVANE_ENCODING_FIXTURES must name the fixture directory.
std::string FixturePath(const std::string& name) {
    const char* dir = std::getenv("TOLVANE_ENCODING_FIXTURES");
    std::string path = std::string(dir ? dir : "") + "/" + name;
#ifdef _WIN32
    // Wine: the host's root is drive Z:.
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
#endif
    return path;
}

// Binary mode keeps CR LF and bytes such as 0x1A as they are on Windows. The check is an EXPECT
// because ASSERT cannot be used in a function that returns a value, so a missing file is reported
// and then read as an empty string.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    EXPECT_TRUE(in.good()) << "no fixture " << FixturePath(name);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Case {
    std::string kind, name, input, expected, options;
};

// Each line has five fields parted by tabs: kind, name, input file, expected file, options. The
// table is read as raw bytes and split at LF, so a CR before it would stay in the last field. A
// line without options leaves that field empty.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    std::istringstream table(ReadFixture("cases.tsv"));
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        Case c;
        std::string input, expected;
        std::getline(fields, c.kind, '\t');
        std::getline(fields, c.name, '\t');
        std::getline(fields, input, '\t');
        std::getline(fields, expected, '\t');
        std::getline(fields, c.options, '\t');
        c.input = ReadFixture(input);
        c.expected = ReadFixture(expected);
        cases.push_back(std::move(c));
    }
    return cases;
}

// The table and its files are read on the first call and shared by the tests after it. Finding no
// case is a failure, since a loop over nothing would otherwise let the test pass.
std::vector<Case> CasesOf(const std::string& kind) {
    static const std::vector<Case> all = Cases();
    std::vector<Case> of;
    for (const Case& c : all)
        if (c.kind == kind) of.push_back(c);
    EXPECT_FALSE(of.empty()) << "no " << kind << " fixtures";
    return of;
}

// Options are parted by commas. The comma put in front lets the first entry be found like the
// later ones, and ties the match to the start of an entry.
bool Has(const Case& c, const std::string& option) { return ("," + c.options + ",").find("," + option) != std::string::npos; }

// For "crc=0123abcd,raw" the key is at 0 and the comma at 12, so 12 - 0 - 3 - 1 = 8 characters are
// taken. With no comma after the value, find gives npos and substr clamps the huge count to the
// end of the string. A missing key gives an empty string.
std::string OptionValue(const Case& c, const std::string& key) {
    const size_t at = c.options.find(key + "=");
    if (at == std::string::npos) return "";
    return c.options.substr(at + key.size() + 1, c.options.find(',', at) - at - key.size() - 1);
}

// Past the =ybegin line and an =ypart line after it.
size_t YencBodyStart(const std::string& text) {
    size_t at = text.find("=ybegin ");
    EXPECT_NE(at, std::string::npos);
    at = text.find('\n', at) + 1;
    if (text.compare(at, 6, "=ypart") == 0) at = text.find('\n', at) + 1;
    return at;
}

TEST(OracleTest, YencAsSabyencAndUudeviewDecodeIt) {
    for (const Case& c : CasesOf("yenc")) {
        // The start is kept because positions in the body are turned back into positions in
        // c.input further down.
        const size_t start = YencBodyStart(c.input);
        const Bytes body = ToBytes(c.input.substr(start));
        for (const SimdLevel level : AvailableSimd()) {
            for (const Feeding feeding : kFeedings) {
                SCOPED_TRACE(c.name + ", " + SimdName(level) + ", " + FeedingName(feeding));
                YencDecoder decoder({.undoDotStuffing = Has(c, "raw"), .crc = true, .simd = level});
                std::string out;
                Bytes room;
                size_t at = 0;
                YencStop stop = YencStop::None;
                for (const size_t piece : PieceSizes(body.size(), feeding, 5)) {
                    // yEnc spends one or two characters on a byte, so output never outgrows the
                    // piece.
                    room.resize(piece);
                    const auto r = decoder.Decode({body.data() + at, piece}, room.data());
                    out.append(room.begin(), room.begin() + static_cast<ptrdiff_t>(r.produced));
                    // Advances by what was consumed, not by the piece, since a stop can fall
                    // inside a piece and the position is checked afterwards.
                    at += r.consumed;
                    if ((stop = r.stop) != YencStop::None) break;
                }
                ASSERT_EQ(stop, YencStop::Keyword);
                // The decoder must stop just past the "=y" of the closing line, so that the caller
                // reads the keyword "end" next.
                EXPECT_EQ(c.input.compare(start + at, 4, "end "), 0);
                EXPECT_EQ(out, c.expected);
                // Eight digits and the terminator. The value is compared as text, so the table
                // must give it in lower case with its leading zeros.
                char crc[9];
                std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(decoder.crc()));
                EXPECT_EQ(crc, OptionValue(c, "crc"));
            }
        }
    }
}

TEST(OracleTest, Base64AsBinasciiAndUudeviewDecodeIt) {
    for (const Case& c : CasesOf("base64")) {
        const Bytes input = ToBytes(c.input);
        for (const SimdLevel level : AvailableSimd()) {
            for (const Feeding feeding : kFeedings) {
                SCOPED_TRACE(c.name + ", " + SimdName(level) + ", " + FeedingName(feeding));
                Base64Decoder decoder(level);
                std::string out;
                Bytes room;
                size_t at = 0;
                for (const size_t piece : PieceSizes(input.size(), feeding, 6)) {
                    room.resize(Base64Decoder::MaxOutput(piece));
                    const size_t n = decoder.Decode({input.data() + at, piece}, room.data());
                    out.append(room.begin(), room.begin() + static_cast<ptrdiff_t>(n));
                    at += piece;
                }
                uint8_t last[2];
                // Finish fills last before append reads it, because arguments are evaluated before
                // the call.
                out.append(last, last + decoder.Finish(last));
                EXPECT_EQ(out, c.expected);
                EXPECT_FALSE(decoder.defects().truncated);
            }
        }
    }
}

TEST(OracleTest, QuotedPrintableAsBinasciiDecodesIt) {
    for (const Case& c : CasesOf("qp")) {
        const Bytes input = ToBytes(c.input);
        for (const Feeding feeding : kFeedings) {
            SCOPED_TRACE(c.name + ", " + FeedingName(feeding));
            QuotedPrintableDecoder decoder;
            std::string out;
            Bytes room;
            size_t at = 0;
            for (const size_t piece : PieceSizes(input.size(), feeding, 7)) {
                room.resize(QuotedPrintableDecoder::MaxOutput(piece));
                const size_t n = decoder.Decode({input.data() + at, piece}, room.data());
                out.append(room.begin(), room.begin() + static_cast<ptrdiff_t>(n));
                at += piece;
            }
            // Finish takes no new input, so the room it needs is the bound for a piece of 0: only
            // what Decode was still holding back.
            room.resize(QuotedPrintableDecoder::MaxOutput(0));
            out.append(room.begin(), room.begin() + static_cast<ptrdiff_t>(decoder.Finish(room.data())));
            EXPECT_EQ(out, c.expected);
            EXPECT_EQ(decoder.defects().malformedEscapes, 0u);
        }
    }
}

// A trailing LF makes no extra empty line, but a blank line inside the text is kept as an empty
// string.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST(OracleTest, XxAsUudeviewDecodesIt) {
    for (const Case& c : CasesOf("xx")) {
        SCOPED_TRACE(c.name);
        std::string out;
        for (const std::string& line : Lines(c.input)) {
            // Nothing here skips a begin or end line, so the fixture may hold data lines only. The
            // count found by the classifier is what the decoder is then asked for.
            const XxDataLine judged = ClassifyXxLine(line);
            ASSERT_EQ(judged.kind, XxLineKind::Data) << line;
            // The room is one group of 3 bytes larger than the longest line, and only judged.count
            // bytes are kept, so filler in a line's last group stays out of the result.
            char room[kXxMaxLineBytes + 3];
            ASSERT_TRUE(DecodeXxLine(line, judged.count, room)) << line;
            out.append(room, judged.count);
        }
        EXPECT_EQ(out, c.expected);
    }
}

TEST(OracleTest, UuAndXxToldApartAsUuenviewWroteThem) {
    for (const Case& c : CasesOf("judge")) {
        SCOPED_TRACE(c.name);
        // The expected file must hold exactly "uu" to mean Uu; anything else, even "uu" with a
        // line end, is taken as Xx.
        const LineEncoding expected = c.expected == "uu" ? LineEncoding::Uu : LineEncoding::Xx;
        // Only the first line is judged. at() throws if the input is empty, which fails the test
        // instead of reading past the vector.
        EXPECT_EQ(JudgeDataLine(Lines(c.input).at(0)), expected);
    }
}

TEST(OracleTest, BinHexAsUudeviewDecodesIt) {
    for (const Case& c : CasesOf("binhex")) {
        const size_t line = c.input.find("(This file must be converted with BinHex");
        ASSERT_NE(line, std::string::npos);
        // The decoder is given the text from the line after the banner.
        const Bytes input = ToBytes(c.input.substr(c.input.find('\n', line) + 1));
        for (const Feeding feeding : kFeedings) {
            SCOPED_TRACE(c.name + ", " + FeedingName(feeding));
            BinHexDecoder decoder;
            Bytes out;
            size_t at = 0;
            for (const size_t piece : PieceSizes(input.size(), feeding, 8)) {
                at += decoder.Decode({input.data() + at, piece}, out);
                // Once the closing ':' is read, Decode may consume less than the piece, so the
                // remaining sizes no longer fit the position and the loop has to end.
                if (decoder.status().closed) break;
            }
            EXPECT_EQ(ToString(out), c.expected);
            EXPECT_EQ(decoder.status().headerCrc, BinHexCrc::Held);
            EXPECT_EQ(decoder.status().dataCrc, BinHexCrc::Held);
            EXPECT_EQ(decoder.status().resourceCrc, BinHexCrc::Held);
            // Each binhex fixture must be made from a file of this name, as the name comes from
            // the encoded header and not from the table.
            EXPECT_EQ(decoder.header().name, "data.bin");
        }
    }
}

}  // namespace
}  // namespace tolvane::archiver::encodings::testing
