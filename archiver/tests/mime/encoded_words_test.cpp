// RFC 2047 encoded-words in unstructured text and in parameter values.
#include "archiver/mime/encoded_words.h"

#include <gtest/gtest.h>

#include "archiver/tests/mime/mime_test_support.h"

namespace tolvane::archiver::mime {
namespace {

using testing::DefectNames;
using testing::DefectsOf;
using testing::U8;

struct Case {
    const char* text;
    const char* decoded;  // UTF-8
    Defects defects;
};

const Case kCases[] = {
    {"plain text", "plain text", {}},
    {"=?utf-8?B?w5xiZXJzaWNodC5wZGY=?=", "\xC3\x9C" "bersicht.pdf", {}},
    {"=?UTF-8?b?w5xiZXJzaWNodC5wZGY?=", "\xC3\x9C" "bersicht.pdf", {}},  // padding left off
    {"=?iso-8859-1?q?caf=E9_au_lait?=", "caf\xC3\xA9 au lait", {}},
    {"=?ISO-8859-1?Q?caf=e9?=", "caf\xC3\xA9", {}},                      // hex in lower case
    {"=?utf-8?q?100=?=", "100=", {}},                                     // '=' without hex digits kept
    {"=?utf-8?q?a=4?=", "a=4", {}},
    {"Re: =?iso-8859-1?q?caf=E9?= latte", "Re: caf\xC3\xA9 latte", {}},
    {"=?utf-8?q?Hello?= =?utf-8?q?_World?=", "Hello World", {}},          // blanks between words dropped
    {"=?utf-8?q?a?=  \t =?iso-8859-1?q?b?=", "ab", {}},
    {"=?utf-8?q?a?= x =?utf-8?q?b?=", "a x b", {}},                       // text between words kept
    {"=?utf-8?q?a?==?utf-8?q?b?=", "ab", {}},
    {"=?utf-8?B?4oI=?= =?utf-8?B?rA==?=", "\xE2\x82\xAC", {}},            // one character split over two words
    {"=?utf-8*en?q?hello?=", "hello", {}},                                // RFC 2231's language suffix
    {"=?utf-8*?q?hello?=", "hello", {}},
    {"Re:=?utf-8?q?x?=", "Re:x", {}},                                     // text touching a word
    {"=?utf-8?q?" "?=", "", {}},                                          // empty encoded text
    {"=?utf-8?x?abc?= test", "=?utf-8?x?abc?= test", DefectsOf({Defect::MalformedEncodedWord})},
    {"=?utf-8?b?####?=", "=?utf-8?b?####?=", DefectsOf({Defect::MalformedEncodedWord})},
    {"=?utf-8?b?QUJDR?=", "=?utf-8?b?QUJDR?=", DefectsOf({Defect::MalformedEncodedWord})},  // one char left over
    {"=?utf-8?q?never closed", "=?utf-8?q?never closed", DefectsOf({Defect::MalformedEncodedWord})},
    {"=??q?nocharset?=", "=??q?nocharset?=", DefectsOf({Defect::MalformedEncodedWord})},
    {"=?*en?q?x?=", "=?*en?q?x?=", DefectsOf({Defect::MalformedEncodedWord})},
    {"=?utf 8?q?x?=", "=?utf 8?q?x?=", DefectsOf({Defect::MalformedEncodedWord})},
    {"=?utf-8?q?what?the?=", "=?utf-8?q?what?the?=", DefectsOf({Defect::MalformedEncodedWord})},
    {"a =? b ?= c", "a =? b ?= c", DefectsOf({Defect::MalformedEncodedWord})},
    {"=?=?utf-8?q?x?=", "=?x", DefectsOf({Defect::MalformedEncodedWord})},  // the second "=?" starts the word
    {"=?x-unknown?q?abc?=", "abc", DefectsOf({Defect::UnknownCharset})},
    {"=?utf-8?q?=FF?=", "\xEF\xBF\xBD", DefectsOf({Defect::BytesNotConverted})},
    {"Gr\xC3\xBC\xC3\x9F" "e =?utf-8?q?x?=", "Gr\xC3\xBC\xC3\x9F" "e x", {}},  // raw UTF-8 beside a word
};

TEST(EncodedWordsTest, Decoding) {
    for (const Case& row : kCases) {
        SCOPED_TRACE(row.text);
        Defects defects;
        EXPECT_EQ(U8(DecodeEncodedWords(row.text, defects)), row.decoded);
        EXPECT_EQ(DefectNames(defects), DefectNames(row.defects));
    }
}

// Thousands of "=?" with no word among them, and one that never closes: each byte is
// looked at a bounded number of times, and all of it comes back as text.
TEST(EncodedWordsTest, ManyFalseStartsStayText) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "=?a?q?";
    Defects defects;
    EXPECT_EQ(U8(DecodeEncodedWords(text, defects)), text);
    EXPECT_TRUE(defects.Has(Defect::MalformedEncodedWord));
}

}  // namespace
}  // namespace tolvane::archiver::mime
