// The code-page path, in the Windows build under Wine: our exact conversions agree with
// Windows' own tables byte for byte, and the charsets we leave to MultiByteToWideChar come
// out right, in headers as mail programs write them.
#include <windows.h>

#include <gtest/gtest.h>

#include "archiver/mime/charset.h"
#include "archiver/mime/content_fields.h"
#include "archiver/mime/encoded_words.h"
#include "archiver/tests/mime/mime_test_support.h"

namespace tolvane::archiver::mime {
namespace {

using testing::DefectNames;
using testing::DefectsOf;
using testing::U8;

std::wstring Windows(UINT codePage, const std::string& bytes) {
    const int units = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), units);
    return text;
}

TEST(CodePagesTest, OurExactConversionsAreWindowsOwn) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string ascii = all.substr(0, 128);
    Defects defects;
    EXPECT_EQ(ToUtf16("windows-1252", all, defects), Windows(1252, all));
    EXPECT_EQ(ToUtf16("iso-8859-1", all, defects), Windows(28591, all));
    EXPECT_EQ(ToUtf16("us-ascii", ascii, defects), Windows(20127, ascii));
    EXPECT_FALSE(defects.Any()) << DefectNames(defects);
}

struct Case {
    const char* charset;
    std::string bytes;
    const char* text;  // UTF-8
};

const Case kCases[] = {
    {"koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
    {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
    {"ISO-8859-2", "\xB1\xE6", "\xC4\x85\xC4\x87"},
    {"iso-8859-7", "\xE1\xE2", "\xCE\xB1\xCE\xB2"},
    {"ISO-8859-15", "\xA4", "\xE2\x82\xAC"},
    {"Shift_JIS", "\x93\xFA\x96\x7B\x8C\xEA", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
    {"ISO-2022-JP", "\x1B$B\x46\x7C\x4B\x5C\x38\x6C\x1B(B.txt", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt"},
    {"EUC-JP", "\xC6\xFC\xCB\xDC\xB8\xEC", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
    {"gb2312", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
    {"GBK", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
    {"gb18030", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},  // Wine: through GBK, which it has
    {"Big5", "\xA4\xA4\xA4\xE5", "\xE4\xB8\xAD\xE6\x96\x87"},
    {"euc-kr", "\xC7\xD1\xB1\xDB", "\xED\x95\x9C\xEA\xB8\x80"},
    {"ks_c_5601-1987", "\xC7\xD1\xB1\xDB", "\xED\x95\x9C\xEA\xB8\x80"},
    {"utf-7", "+AOk-", "\xC3\xA9"},
    {"ibm866", "\x8F", "\xD0\x9F"},
};

TEST(CodePagesTest, CharsetsThroughWindows) {
    for (const Case& row : kCases) {
        SCOPED_TRACE(row.charset);
        Defects defects;
        EXPECT_EQ(U8(ToUtf16(row.charset, row.bytes, defects)), row.text);
        EXPECT_FALSE(defects.Any()) << DefectNames(defects);
    }
}

// As mail programs put them in headers: a Japanese subject in ISO-2022-JP's encoded-words,
// a Russian RFC 2231 name, a Chinese one in an encoded-word inside quotes.
TEST(CodePagesTest, InHeaders) {
    Defects defects;
    EXPECT_EQ(U8(DecodeEncodedWords("=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?= mail", defects)),
              "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E mail");
    const PartHeader russian = ReadPartHeader(ParseHeaderBlock(
        "Content-Disposition: attachment; filename*=koi8-r''%F0%D2%C9%D7%C5%D4.txt\n\n").header);
    ASSERT_TRUE(russian.name);
    EXPECT_EQ(U8(*russian.name), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt");
    const PartHeader chinese = ReadPartHeader(ParseHeaderBlock(
        "Content-Type: application/pdf; name=\"=?gb2312?B?1tDOxC5wZGY=?=\"\n\n").header);
    ASSERT_TRUE(chinese.name);
    EXPECT_EQ(U8(*chinese.name), "\xE4\xB8\xAD\xE6\x96\x87.pdf");
    EXPECT_FALSE(defects.Any() || russian.defects.Any() || chinese.defects.Any());
}

// A lead byte with nothing after it: Windows' replacement, and the defect says so.
TEST(CodePagesTest, BytesACodePageLacksAreReplacedAndNoted) {
    Defects defects;
    const std::wstring text = ToUtf16("shift_jis", "a\x82", defects);
    EXPECT_EQ(text.substr(0, 1), L"a");
    EXPECT_GE(text.size(), 2u);
    EXPECT_EQ(DefectNames(defects), DefectNames(DefectsOf({Defect::BytesNotConverted})));
}

// Unlabelled bytes that are not UTF-8 are read in the system's ANSI code page, as a
// newsreader on this system would have written them.
TEST(CodePagesTest, UnlabelledTextInTheAnsiCodePage) {
    const std::string bytes = "caf\xE9 \x80";
    Defects defects;
    EXPECT_EQ(ToUtf16("", bytes, defects), Windows(GetACP(), bytes));
    EXPECT_EQ(ToUtf16("x-unknown", bytes, defects), Windows(GetACP(), bytes));
    EXPECT_EQ(DefectNames(defects), DefectNames(DefectsOf({Defect::UnknownCharset})));
}

}  // namespace
}  // namespace tolvane::archiver::mime
