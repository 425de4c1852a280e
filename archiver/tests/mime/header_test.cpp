// The header block: fields split and unfolded, the end of the header, and the limits that
// keep a hostile header's memory bounded.
#include "archiver/mime/header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archiver/tests/mime/mime_test_support.h"

namespace tolvane::archiver::mime {
namespace {

using testing::DefectNames;
using testing::DefectsOf;

// Each field as "name=value", one a line.
std::string Fields(const Header& header) {
    std::string text;
    // Each field ends in a line break of its own, so a header without fields gives an empty string
    // and can't be mistaken for one with an empty value, "Subject=\n".
    for (const Field& field : header.fields) text += field.name + "=" + field.value + "\n";
    return text;
}

// One message and what must come of it. Two tests run the same rows, one through ParseHeaderBlock
// and one through HeaderReader, so a row added here binds both ways of reading.
struct BlockCase {
    const char* what;
    std::string message;
    std::string fields;
    std::string body;  // what follows the header
    Defects defects;
};

const std::vector<BlockCase>& BlockCases() {
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid for the loops over it.
    static const std::vector<BlockCase> cases = {
        {"CR LF lines", "From: a@b\r\nSubject: hi\r\n\r\nbody\r\n", "From=a@b\nSubject=hi\n", "body\r\n", {}},
        {"LF lines", "From: a@b\nSubject: hi\n\nbody\n", "From=a@b\nSubject=hi\n", "body\n", {}},
        {"lone CR lines, as the line reader cuts them", "A: 1\rB: 2\r\rbody", "A=1\nB=2\n", "body", {}},
        {"folded with a blank and a tab: the break goes, the blank stays",
         "Subject: one\r\n two\r\n\tthree\r\n\r\n", "Subject=one two\tthree\n", "", {}},
        {"blanks after the colon and at the end are not the value's", "Subject: \t x y  \t\n\n", "Subject=x y\n", "", {}},
        {"no blank after the colon", "Subject:x\n\n", "Subject=x\n", "", {}},
        {"a value that starts on the folded line", "Subject:\n   late\n\n", "Subject=late\n", "", {}},
        {"an empty value", "Subject:\nX: 1\n\n", "Subject=\nX=1\n", "", {}},
        {"a line of blanks is folded, not the header's end", "A: 1\n  \nB: 2\n\nbody", "A=1\nB=2\n", "body", {}},
        {"blanks before the colon (RFC 822's obsolete form)", "Subject : hi\n\n", "Subject=hi\n", "", {}},
        {"a colon in the value", "Subject: re: 10:30\n\n", "Subject=re: 10:30\n", "", {}},
        {"an mbox envelope line first", "From someone@example.net Sat Jan  3 01:05:34 2004\nSubject: x\n\n",
         "Subject=x\n", "", {}},
        {"an envelope line later is dropped", "Subject: x\nFrom someone Sat Jan  3 2004\nTo: y\n\n",
         "Subject=x\nTo=y\n", "", DefectsOf({Defect::MisplacedEnvelope})},
        {"a folded first line is dropped", " stray\nSubject: x\n\n", "Subject=x\n", "",
         DefectsOf({Defect::FirstLineIsContinuation})},
        {"a line with no field name is dropped with its folded lines", "A: 1\n: nameless\n more\nB: 2\n\n", "A=1\nB=2\n",
         "", DefectsOf({Defect::FieldWithoutName})},
        {"a body without the empty line (a newsreader's save)", "Subject: pic (1/2)\nbegin 644 pic.jpg\nM86)C\n",
         "Subject=pic (1/2)\n", "begin 644 pic.jpg\nM86)C\n", DefectsOf({Defect::BodyWithoutBlankLine})},
        {"a yEnc body without the empty line", "Subject: x\r\n=ybegin line=128 size=3 name=a.bin\r\n", "Subject=x\n",
         "=ybegin line=128 size=3 name=a.bin\r\n", DefectsOf({Defect::BodyWithoutBlankLine})},
        {"a name with a blank inside is no field: the body starts", "A: 1\nHello world: x\n", "A=1\n", "Hello world: x\n",
         DefectsOf({Defect::BodyWithoutBlankLine})},
        {"a name with bytes above 127 is no field", "A: 1\nN\xC3\xA4me: x\n", "A=1\n", "N\xC3\xA4me: x\n",
         DefectsOf({Defect::BodyWithoutBlankLine})},
        {"the input ends inside the header", "A: 1\nB: 2", "A=1\nB=2\n", "", DefectsOf({Defect::HeaderWithoutEnd})},
        {"an empty input", "", "", "", DefectsOf({Defect::HeaderWithoutEnd})},
        {"a header that is only its end", "\nbody", "", "body", {}},
        {"CR LF CR LF ends it; the body keeps its own line ends", "A: 1\r\n\r\n\r\nx", "A=1\n", "\r\nx", {}},
    };
    return cases;
}

TEST(HeaderTest, BlocksSplitUnfoldAndEnd) {
    for (const BlockCase& row : BlockCases()) {
        SCOPED_TRACE(row.what);
        const HeaderBlock block = ParseHeaderBlock(row.message);
        EXPECT_EQ(Fields(block.header), row.fields);
        // substr throws if the offset lies past the end, so bodyOffset may be at most the
        // message's size. For "A: 1\nB: 2", which ends inside its header, it is exactly that size
        // and the body is empty.
        EXPECT_EQ(row.message.substr(block.bodyOffset), row.body);
        EXPECT_EQ(DefectNames(block.header.defects), DefectNames(row.defects));
    }
}

// The reader fed one line at a time, as the message reader streams a file, says the same.
TEST(HeaderTest, LineByLineAsWholeBlock) {
    for (const BlockCase& row : BlockCases()) {
        SCOPED_TRACE(row.what);
        HeaderReader reader;
        // Start of the first line not yet consumed; when the loop is done, this is where the body
        // begins.
        std::size_t at = 0;
        while (at < row.message.size()) {
            // With no line break left, find_first_of gives npos, and min turns that into the end
            // of the message, so a last line without a break is still fed.
            const std::size_t end = std::min(row.message.find_first_of("\r\n", at), row.message.size());
            std::size_t next = end;
            // CR LF is one break of two bytes, a lone CR or LF one of a single byte. In "A:
            // 1\r\n\r\n\r\nx" the lines start at 0 and 6, the empty one at 6 ends the header, and
            // the body is what follows from 8, "\r\nx".
            if (next < row.message.size()) next += row.message.compare(next, 2, "\r\n") == 0 ? 2 : 1;
            const LineTaken taken = reader.Take(std::string_view(row.message).substr(at, end - at));
            // A Body line belongs to the body, so the loop stops before moving past it: with
            // "Subject: pic (1/2)\nbegin 644 ..." at stays 19, on the b. End is the empty line
            // itself, which is consumed, so that check comes after the move.
            if (taken == LineTaken::Body) break;
            at = next;
            if (taken == LineTaken::End) break;
        }
        // Finish is called however the loop ended. An empty message never enters the loop, so
        // HeaderWithoutEnd must come out even when Take was never called.
        const Header header = reader.Finish();
        EXPECT_EQ(Fields(header), row.fields);
        EXPECT_EQ(DefectNames(header.defects), DefectNames(row.defects));
        EXPECT_EQ(row.message.substr(at), row.body);
    }
}

TEST(HeaderTest, NamesMatchWithoutRegardToCaseAndTheFirstCounts) {
    const Header header = ParseHeaderBlock("content-TYPE: text/html\nCONTENT-type: text/plain\nX: 1\n\n").header;
    ASSERT_NE(header.Find("Content-Type"), nullptr);
    EXPECT_EQ(header.Find("content-type")->value, "text/html");
    EXPECT_EQ(header.Count("Content-Type"), 2u);
    // One letter short and one letter long: names match whole, not by prefix.
    EXPECT_EQ(header.Find("Content-Typ"), nullptr);
    EXPECT_EQ(header.Find("Content-Types"), nullptr);
}

// A field folded over ten megabytes keeps its first kMaxFieldBytes.
TEST(HeaderTest, OneFieldIsCutAtItsLimit) {
    HeaderReader reader;
    reader.Take("Subject: start");
    const std::string line(1000, 'x');
    // Each line is a temporary gone after the call, so the reader must copy what it keeps.
    // Unfolded, the value would be 5 + 10000 * 1001 = 10,010,005 bytes.
    for (int i = 0; i < 10000; ++i) reader.Take(" " + line);
    reader.Take("To: next");
    reader.Take("");
    const Header header = reader.Finish();
    ASSERT_EQ(header.fields.size(), 2u);
    // Exactly the limit: the line that crosses it is cut partway, not dropped whole. The field
    // after it starts afresh, with its own value and cut false.
    EXPECT_EQ(header.fields[0].value.size(), kMaxFieldBytes);
    EXPECT_TRUE(header.fields[0].cut);
    EXPECT_EQ(header.fields[0].value.substr(0, 7), "start x");
    EXPECT_EQ(header.fields[1].value, "next");
    EXPECT_FALSE(header.fields[1].cut);
    EXPECT_EQ(DefectNames(header.defects), DefectNames(DefectsOf({Defect::FieldTooLong})));
}

TEST(HeaderTest, FieldsPastTheCountAreDropped) {
    HeaderReader reader;
    for (std::size_t i = 0; i < kMaxFields + 500; ++i) reader.Take("X-" + std::to_string(i) + ": v");
    reader.Take("");
    const Header header = reader.Finish();
    ASSERT_EQ(header.fields.size(), kMaxFields);
    // Names run from X-0, so this last one shows that the earliest fields are kept and the later
    // ones dropped, not the other way round.
    EXPECT_EQ(header.fields.back().name, "X-" + std::to_string(kMaxFields - 1));
    EXPECT_EQ(DefectNames(header.defects), DefectNames(DefectsOf({Defect::TooManyFields})));
}

// Fewer fields than the count, each under its own limit, but more bytes than a header may
// hold: what is past kMaxHeaderBytes goes.
TEST(HeaderTest, AHeaderIsBoundedInAll) {
    HeaderReader reader;
    // Just below the limit for one field, so that FieldTooLong is not what stops these values.
    const std::string value(kMaxFieldBytes - 100, 'v');
    // The division rounds down, so adding 5 puts the values alone more than four fields past
    // kMaxHeaderBytes.
    const std::size_t fields = kMaxHeaderBytes / value.size() + 5;
    // Guards the test itself: if the constants change so that the field count would be reached
    // first, it stops here instead of testing the wrong limit.
    ASSERT_LT(fields, kMaxFields);
    for (std::size_t i = 0; i < fields; ++i) reader.Take("X: " + value);
    reader.Take("");
    const Header header = reader.Finish();
    std::size_t bytes = 0;
    for (const Field& field : header.fields) bytes += field.name.size() + field.value.size();
    EXPECT_LE(bytes, kMaxHeaderBytes);
    // The lower bound catches a reader that gives up too early. It allows for less than one field
    // of unused room, so the field that crosses the limit may be cut or dropped whole.
    EXPECT_GT(bytes, kMaxHeaderBytes - kMaxFieldBytes);
    EXPECT_LT(header.fields.size(), fields);
    EXPECT_TRUE(header.defects.Has(Defect::HeaderTooLong));
}

}  // namespace
}  // namespace tolvane::archiver::mime
