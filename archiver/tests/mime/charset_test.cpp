// Charsets to UTF-16 on every platform: the exact conversions of our own, the names and
// aliases, unlabelled text, and the rule for charsets this system cannot convert. The
// code pages themselves are proven under Wine (code_pages_test.cpp).
#include "archiver/mime/charset.h"

#include <gtest/gtest.h>

#include "archiver/tests/mime/mime_test_support.h"

namespace tolvane::archiver::mime {
namespace {

using testing::DefectNames;
using testing::DefectsOf;
using testing::U8;

struct Utf8Case {
    const char* what;
    std::string bytes;
    std::string decoded;  // UTF-8 again, U+FFFD as EF BF BD
    bool valid;
};

// The invalid ones as the Unicode standard's "maximal subpart" practice replaces them
// (one U+FFFD for each), as Python's decoder and WHATWG's do.
const std::vector<Utf8Case>& Utf8Cases() {
    static const std::vector<Utf8Case> cases = {
        {"ASCII", "abc", "abc", true},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"the last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", true},
        {"a lone continuation byte", "a\x80" "b", "a\xEF\xBF\xBD" "b", false},
        {"overlong C0 and C1 leads, one each", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", false},
        {"overlong three bytes: E0 needs A0 and above", "\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},
        {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},
        {"F5 and above never lead", "\xF5\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD", false},
        {"a sequence cut short is one replacement", "\xE2\x82" "x", "\xEF\xBF\xBDx", false},
        {"cut short at the end", "ab\xF0\x9F\x98", "ab\xEF\xBF\xBD", false},
    };
    return cases;
}

TEST(CharsetTest, Utf8ReplacesInvalidSequences) {
    for (const Utf8Case& row : Utf8Cases()) {
        SCOPED_TRACE(row.what);
        Defects defects;
        EXPECT_EQ(U8(Utf8ToUtf16(row.bytes, defects)), row.decoded);
        EXPECT_EQ(defects.Has(Defect::BytesNotConverted), !row.valid);
    }
}

TEST(CharsetTest, AstralCharactersBecomeSurrogatePairs) {
    Defects defects;
    const std::wstring text = Utf8ToUtf16("\xF0\x9F\x98\x80", defects);
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(static_cast<unsigned>(text[0]), 0xD83Du);
    EXPECT_EQ(static_cast<unsigned>(text[1]), 0xDE00u);
}

TEST(CharsetTest, Latin1AndWindows1252ByteForByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    Defects defects;
    const std::wstring latin1 = ToUtf16("ISO-8859-1", all, defects);
    const std::wstring windows = ToUtf16("windows-1252", all, defects);
    ASSERT_EQ(latin1.size(), 256u);
    ASSERT_EQ(windows.size(), 256u);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(static_cast<unsigned>(latin1[b]), static_cast<unsigned>(b));
        if (b < 0x80 || b >= 0xA0) {
            EXPECT_EQ(static_cast<unsigned>(windows[b]), static_cast<unsigned>(b));
        }
    }
    EXPECT_EQ(static_cast<unsigned>(windows[0x80]), 0x20ACu);  // the euro sign
    EXPECT_EQ(static_cast<unsigned>(windows[0x93]), 0x201Cu);
    EXPECT_EQ(static_cast<unsigned>(windows[0x9F]), 0x0178u);
    EXPECT_EQ(static_cast<unsigned>(windows[0x81]), 0x0081u);  // undefined: the C1 control, as Windows has it
    EXPECT_FALSE(defects.Any());
}

struct LabelCase {
    const char* charset;
    std::string bytes;
    std::string decoded;
    Defects defects;
};

// Every label here has an exact conversion of our own, or none at all, so the answers are
// the same on every platform.
const std::vector<LabelCase>& LabelCases() {
    static const std::vector<LabelCase> cases = {
        {"utf-8", "\xC3\xA9", "\xC3\xA9", {}},
        {"UTF8", "\xC3\xA9", "\xC3\xA9", {}},
        {" utf_8 ", "\xC3\xA9", "\xC3\xA9", {}},
        {"utf-8*en", "\xC3\xA9", "\xC3\xA9", {}},
        {"latin1", "\xE9", "\xC3\xA9", {}},
        {"ISO_8859-1", "\xE9", "\xC3\xA9", {}},
        {"iso8859-1", "\xE9", "\xC3\xA9", {}},
        {"cp1252", "\x80", "\xE2\x82\xAC", {}},
        {"x-cp1252", "\x80", "\xE2\x82\xAC", {}},
        {"us-ascii", "plain", "plain", {}},
        {"ANSI_X3.4-1968", "plain", "plain", {}},
        // us-ascii over 8-bit bytes: the label is wrong, and the bytes are read unlabelled.
        {"us-ascii", "Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e", DefectsOf({Defect::BytesNotConverted})},
        {"", "Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e", {}},
        {"x-unknown", "Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e", DefectsOf({Defect::UnknownCharset})},
        {"unknown-8bit", "plain", "plain", DefectsOf({Defect::UnknownCharset})},
    };
    return cases;
}

TEST(CharsetTest, LabelsAndUnlabelledText) {
    for (const LabelCase& row : LabelCases()) {
        SCOPED_TRACE(row.charset);
        Defects defects;
        EXPECT_EQ(U8(ToUtf16(row.charset, row.bytes, defects)), row.decoded);
        EXPECT_EQ(DefectNames(defects), DefectNames(row.defects));
    }
}

TEST(CharsetTest, NamesToCodePages) {
    const std::pair<const char*, std::uint32_t> kNames[] = {
        {"utf-8", 65001},       {"ISO-8859-2", 28592},   {"iso-8859-15", 28605},  {"latin-9", 28605},
        {"windows-1251", 1251}, {"KOI8-R", 20866},       {"koi8-u", 21866},       {"Shift_JIS", 932},
        {"x-sjis", 932},        {"EUC-JP", 20932},       {"ISO-2022-JP", 50220},  {"gb2312", 936},
        {"GBK", 936},           {"gb18030", 54936},      {"Big5", 950},           {"euc-kr", 949},
        {"ks_c_5601-1987", 949}, {"tis-620", 874},       {"ibm866", 866},         {"utf-7", 65000},
    };
    for (const auto& [name, codePage] : kNames) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CodePageOf(name), std::optional<std::uint32_t>(codePage));
    }
    EXPECT_EQ(CodePageOf("iso-8859-11"), std::optional<std::uint32_t>(874));  // TIS-620 with a no-break space: Windows-874 has it
    EXPECT_EQ(CodePageOf("utf-8-and-more"), std::nullopt);
    EXPECT_EQ(CodePageOf(""), std::nullopt);
}

// JIS X 0208 row and cell to Shift_JIS, at the corners of the mapping and for a word.
TEST(CharsetTest, Iso2022JpToShiftJis) {
    const struct {
        std::string jis;
        std::string shiftJis;
        bool lossy;
    } kCases[] = {
        {"\x1B$B\x46\x7C\x4B\x5C\x38\x6C\x1B(B", "\x93\xFA\x96\x7B\x8C\xEA", false},  // the word for Japanese
        {"\x1B$B\x21\x21\x1B(B", "\x81\x40", false},
        {"\x1B$B\x21\x60\x1B(B", "\x81\x80", false},   // Shift_JIS skips 7F
        {"\x1B$B\x22\x21\x1B(B", "\x81\x9F", false},
        {"\x1B$B\x5F\x21\x1B(B", "\xE0\x40", false},   // past row 0x5E the lead jumps to E0
        {"\x1B$B\x7E\x7E\x1B(B", "\xEF\xFC", false},
        {"a\x1B$@\x30\x21\x1B(Jb", "a\x88\x9F" "b", false},
        {"\x1B(I\x31\x1B(B", "\xB1", false},           // half-width katakana
        {"\x1B$B\x30", "?", true},                     // half a character
        {"\x1B$Z", "", true},                          // an escape ISO-2022-JP has not
        {"caf\xE9", "caf?", true},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.jis);
        bool lossy = false;
        EXPECT_EQ(Iso2022JpToShiftJis(row.jis, lossy), row.shiftJis);
        EXPECT_EQ(lossy, row.lossy);
    }
}

TEST(CharsetTest, Utf16BackToUtf8) {
    std::wstring text = {L'a', static_cast<wchar_t>(0xE9), static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00),
                         static_cast<wchar_t>(0xDC00)};
    EXPECT_EQ(Utf16ToUtf8(text), "a\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tolvane::archiver::mime
