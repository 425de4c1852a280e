// xxencoded data lines decoded by our encoder's round trip and judged by count and length;
// uu and xx bodies told apart by their lines, as UUDeview tells them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "archiver/tests/encodings/feeding.h"
#include "archiver/tests/encodings/test_encoders.h"
#include "archiver/encodings/uu_or_xx.h"
#include "archiver/encodings/xx_data_line.h"

namespace tolvane::archiver::encodings::testing {
namespace {

// Each line is judged first, and the count found there is what DecodeXxLine is given.
Bytes DecodeLines(const std::string& text) {
    Bytes out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const XxDataLine judged = ClassifyXxLine(line);
        EXPECT_EQ(judged.kind, XxLineKind::Data) << line;
        char room[kXxMaxLineBytes + 3];
        EXPECT_TRUE(DecodeXxLine(line, judged.count, room)) << line;
        // Only the counted bytes are taken, which keeps the zero fill of a short last group out of
        // the result.
        out.insert(out.end(), room, room + judged.count);
    }
    return out;
}

// Sizes up to 200 give last lines of each length from 1 to 45, alone and after full lines; size 0
// gives no line at all.
TEST(XxDataLineTest, RoundTripsEveryLastLineLength) {
    for (size_t size = 0; size <= 200; ++size) {
        const Bytes data = RandomBytes(size, static_cast<uint32_t>(size) + 1);
        EXPECT_EQ(DecodeLines(XxLines(data)), data) << size << " bytes";
    }
}

TEST(XxDataLineTest, JudgesLinesByCountAndLength) {
    // The count character and its 60 data characters, cut before the LF.
    const std::string full = XxLines(RandomBytes(45, 1)).substr(0, 61);
    struct Row {
        const char* what;
        std::string line;
        XxLineKind kind;
        size_t count;
    } rows[] = {
        {"a full line: 'h' and 60 characters", full, XxLineKind::Data, 45},
        {"with a check character after it", full + "A", XxLineKind::Data, 45},
        {"characters lost at its end", full.substr(0, 50), XxLineKind::Short, 45},
        {"too long for its count", full + "AAA", XxLineKind::Invalid, 0},
        {"the end line, '+' (no bytes)", "+", XxLineKind::Data, 0},
        {"a count outside the alphabet", "*abcd", XxLineKind::Invalid, 0},
        {"an empty line", "", XxLineKind::Invalid, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const XxDataLine judged = ClassifyXxLine(row.line);
        EXPECT_EQ(judged.kind, row.kind);
        // An Invalid line's count is not compared. A Short line still reports the count it claims:
        // 45, though the 49 characters left after the count hold only 36 whole bytes.
        if (row.kind != XxLineKind::Invalid) {
            EXPECT_EQ(judged.count, row.count);
        }
    }
    char room[kXxMaxLineBytes + 3];
    std::string bad = full;
    // The line's length still fits its count, so only the character itself, which is not in the xx
    // alphabet, can make the decoder refuse it.
    bad[10] = '!';
    EXPECT_FALSE(DecodeXxLine(bad, 45, room));
}

// Single lines are judged first, then a body fed line by line, where the verdict must outlast
// later lines.
TEST(UuOrXxTest, ToldApartByTheirDataLines) {
    // uu's line for 45 bytes: 'M' and 60 characters from blank to backquote.
    const std::string uuFull = "M" + std::string(60, '`');
    // 'M' counts 45 bytes in uu but 24 in xx, which would need 32 characters and not 60; ':' and
    // '&' are not in the xx alphabet either.
    const std::string uuPunctuated = "M:&5L;&\\@=V]R;&0A(&AE;&QO('=O<FQD(2!H96QL;R!W;W)L9\"$@:&5L;&\\@";
    const std::string xxFull = XxLines(RandomBytes(45, 8)).substr(0, 61);
    struct Row {
        const char* what;
        std::string line;
        LineEncoding verdict;
    } rows[] = {
        {"uu's full line", uuFull, LineEncoding::Uu},
        {"uu's full line with punctuation", uuPunctuated, LineEncoding::Uu},
        {"xx's full line ('h' is no uu count)", xxFull, LineEncoding::Xx},
        {"a line both read: digits and capitals", "A0123456789ABCDEF", LineEncoding::Unknown},
        {"an end line says nothing", "`", LineEncoding::Unknown},
        {"text is neither", "Hello, this is a message body line of some length.", LineEncoding::Unknown},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(JudgeDataLine(row.line), row.verdict);
    }
    // A line that tells nothing leaves the verdict open. The first telling line settles it, so the
    // uu line added after the xx line changes nothing.
    UuOrXx body;
    body.AddLine("A0123456789ABCDEF");
    EXPECT_EQ(body.verdict(), LineEncoding::Unknown);
    body.AddLine(xxFull);
    body.AddLine(uuFull);
    EXPECT_EQ(body.verdict(), LineEncoding::Xx);
}

}  // namespace
}  // namespace tolvane::archiver::encodings::testing
