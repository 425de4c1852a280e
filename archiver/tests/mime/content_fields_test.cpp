// Content-Type, Content-Disposition, Content-Transfer-Encoding, message/partial and the
// attachment's name, each from a part's header.
#include "archiver/mime/content_fields.h"

#include <gtest/gtest.h>

#include <vector>

#include "archiver/tests/mime/mime_test_support.h"

namespace tolvane::archiver::mime {
namespace {

using testing::DefectNames;
using testing::DefectsOf;
using testing::U8;

// The media type comes out in lower case and without its parameters, so "Image/JPEG; name=a.jpg"
// gives image/jpeg. When either half around the slash is missing, the whole type becomes
// text/plain with given false, and given is then what tells that default from a text/plain the
// sender wrote.
TEST(ContentFieldsTest, ContentTypes) {
    const struct {
        const char* value;
        const char* media;
        bool given;
    } kCases[] = {
        {"text/plain", "text/plain", true},
        {"Image/JPEG; name=a.jpg", "image/jpeg", true},
        {"multipart/mixed; boundary=x", "multipart/mixed", true},
        {"text", "text/plain", false},            // no subtype: RFC 2045's default
        {"/plain", "text/plain", false},
        {"text/", "text/plain", false},
        {"", "text/plain", false},
        {"application/vnd.ms-excel", "application/vnd.ms-excel", true},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.value);
        Defects defects;
        const ContentType type = ParseContentType(row.value, defects);
        EXPECT_EQ(type.MediaType(), row.media);
        EXPECT_EQ(type.given, row.given);
        // The defect has to appear exactly when the value held no usable type. That goes for a
        // value that was there to parse: a header with no Content-Type also has given false but no
        // defect, as NoMimeFieldsAtAll checks.
        EXPECT_EQ(defects.Has(Defect::InvalidContentType), !row.given);
    }
}

// Falling back to text/plain must not throw the parameters away. "application" has no subtype, yet
// the name after it is still parsed and unquoted; otherwise an attachment named only in a broken
// Content-Type would lose its name.
TEST(ContentFieldsTest, AnInvalidTypeKeepsItsName) {
    Defects defects;
    const ContentType type = ParseContentType("application; name=\"a.zip\"", defects);
    EXPECT_EQ(type.MediaType(), "text/plain");
    // Find gives a null pointer for a parameter that is not there, and ASSERT leaves the test
    // before the next line reads through it.
    ASSERT_NE(type.parameters.Find("name"), nullptr);
    EXPECT_EQ(type.parameters.Find("name")->bytes, "a.zip");
}

// Two outcomes share Disposition::Other. An unfamiliar token such as form-data brings no
// InvalidDisposition, while a value with nothing before its semicolon has no token at all and
// does. Case, and a comment in parentheses after the token, make no difference.
TEST(ContentFieldsTest, Dispositions) {
    const struct {
        const char* value;
        Disposition kind;
        bool invalid;
    } kCases[] = {
        {"attachment; filename=a", Disposition::Attachment, false},
        {"INLINE", Disposition::Inline, false},
        {"Attachment (by Outlook)", Disposition::Attachment, false},
        {"attachement; filename=a.zip", Disposition::Other, false},  // misspelt: RFC 2183 has it kept as an attachment
        {"form-data; name=x", Disposition::Other, false},
        {"; filename=a.zip", Disposition::Other, true},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.value);
        Defects defects;
        EXPECT_EQ(ParseContentDisposition(row.value, defects).kind, row.kind);
        EXPECT_EQ(defects.Has(Defect::InvalidDisposition), row.invalid);
    }
}

// Case, surrounding blanks and comments are ignored but spelling is not: "base-64" is not base64
// and becomes Unknown.
TEST(ContentFieldsTest, TransferEncodings) {
    const std::pair<const char*, TransferEncoding> kCases[] = {
        {"base64", TransferEncoding::Base64},
        {"BASE64", TransferEncoding::Base64},
        {" Base64 (by Outlook) ", TransferEncoding::Base64},
        {"quoted-printable", TransferEncoding::QuotedPrintable},
        {"Quoted-Printable", TransferEncoding::QuotedPrintable},
        {"x-uuencode", TransferEncoding::UuEncode},
        {"X-UUE", TransferEncoding::UuEncode},
        {"uuencode", TransferEncoding::UuEncode},
        {"7bit", TransferEncoding::SevenBit},
        {"8BIT", TransferEncoding::EightBit},
        {"binary", TransferEncoding::Binary},
        {"x-gzip64", TransferEncoding::Unknown},
        {"base-64", TransferEncoding::Unknown},
        {"", TransferEncoding::Unknown},
    };
    for (const auto& [value, encoding] : kCases) {
        SCOPED_TRACE(value);
        Defects defects;
        EXPECT_EQ(ParseTransferEncoding(value, defects), encoding);
        // Unknown and the defect go together, for the empty value too. A missing field is another
        // matter: ReadPartHeader then gives SevenBit and no defect.
        EXPECT_EQ(defects.Has(Defect::UnknownTransferEncoding), encoding == TransferEncoding::Unknown);
    }
}

TEST(ContentFieldsTest, PartialNumbers) {
    const struct {
        const char* value;
        // Empty when the type is not message/partial, or when the id is missing or empty, or the
        // number is missing, zero, negative or too large. A bad total costs only the total:
        // "number=2; total=zero" still gives number 2.
        std::optional<Partial> partial;
        // Stands apart from partial, since either can come without the other: "number=4; total=3"
        // is reported yet kept as it is, and message/rfc822 gives nothing and no defect. A
        // returned Partial is therefore no promise that number is at most total.
        bool invalid;
    } kCases[] = {
        {"message/partial; id=\"ABC@host.com\"; number=2; total=3", Partial{"ABC@host.com", 2, 3}, false},
        {"message/partial; number=1; id=\"x\"", Partial{"x", 1, std::nullopt}, false},  // total only in the last
        {"Message/Partial; ID=x; NUMBER=\"3\"; TOTAL=3", Partial{"x", 3, 3}, false},
        {"message/partial; id=x; number=4; total=3", Partial{"x", 4, 3}, true},  // beyond the total: reported
        {"message/partial; id=x; number=2; total=zero", Partial{"x", 2, std::nullopt}, true},
        {"message/partial; id=x; number=0", std::nullopt, true},
        {"message/partial; id=x; number=-1", std::nullopt, true},
        {"message/partial; id=x; number=100001", std::nullopt, true},
        {"message/partial; id=x; number=99999999999999999999", std::nullopt, true},
        {"message/partial; id=x", std::nullopt, true},
        {"message/partial; number=1; total=1", std::nullopt, true},
        {"message/partial; id=\"\"; number=1", std::nullopt, true},
        {"message/rfc822; id=x; number=1", std::nullopt, false},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.value);
        Defects defects;
        const ContentType type = ParseContentType(row.value, defects);
        // PartialOf works from the parsed type, so ParseContentType comes first. Optionals are
        // equal when both are empty or both hold equal values, so one check covers the refused
        // rows and the accepted ones.
        EXPECT_EQ(PartialOf(type, defects), row.partial);
        EXPECT_EQ(defects.Has(Defect::InvalidPartial), row.invalid);
    }
}

struct NameCase {
    const char* what;
    const char* header;
    // Some rows break the literal after a hex escape, because an escape takes in every hex digit
    // that follows: joined up, \x9C before "bersicht" would swallow the b and the e.
    const char* name;  // UTF-8; nullptr: none
};

// The order of the name's sources, and each decoded.
const NameCase kNames[] = {
    {"filename* first", "Content-Type: a/b; name=type.bin\nContent-Disposition: attachment; filename=plain.bin;"
                        " filename*=utf-8''ext%C3%A9.bin\n\n", "ext\xC3\xA9.bin"},
    {"then filename", "Content-Type: a/b; name=type.bin\nContent-Disposition: attachment; filename=plain.bin\n\n",
     "plain.bin"},
    {"then name*", "Content-Type: a/b; name=type.bin; name*=utf-8''type%C3%A9.bin\nContent-Disposition: inline\n\n",
     "type\xC3\xA9.bin"},
    {"then name", "Content-Type: a/b; name=type.bin\n\n", "type.bin"},
    {"none", "Content-Type: image/gif\nContent-Disposition: attachment\n\n", nullptr},
    {"an empty filename gives way to the type's name",
     "Content-Type: a/b; name=\"type.bin\"\nContent-Disposition: attachment; filename=\"\"\n\n", "type.bin"},
    {"a blank filename gives way too", "Content-Type: a/b; name=t.bin\nContent-Disposition: attachment; filename=\" \"\n\n",
     "t.bin"},
    {"blanks around a name go", "Content-Disposition: attachment; filename=\"  a b.txt \"\n\n", "a b.txt"},
    {"RFC 2047 inside quotes (Outlook)",
     "Content-Disposition: attachment; filename=\"=?iso-8859-1?Q?r=E9sum=E9.doc?=\"\n\n", "r\xC3\xA9sum\xC3\xA9.doc"},
    {"RFC 2047 words folded in a quoted name",
     "Content-Type: a/b;\n name=\"=?utf-8?B?w5xiZXJz?=\n =?utf-8?B?aWNodC5wZGY=?=\"\n\n", "\xC3\x9C" "bersicht.pdf"},
    {"an RFC 2231 value is not read for encoded-words",
     "Content-Disposition: attachment; filename*=utf-8''%3D%3Futf-8%3Fq%3Fx%3F%3D\n\n", "=?utf-8?q?x?="},
    {"raw UTF-8 in a plain name", "Content-Disposition: attachment; filename=\"Gr\xC3\xBC\xC3\x9F" "e.txt\"\n\n",
     "Gr\xC3\xBC\xC3\x9F" "e.txt"},
    {"the first Content-Disposition counts",
     "Content-Disposition: attachment; filename=one.txt\nContent-Disposition: attachment; filename=two.txt\n\n",
     "one.txt"},
};

TEST(ContentFieldsTest, AttachmentNames) {
    for (const NameCase& row : kNames) {
        SCOPED_TRACE(row.what);
        // The parsed block is a temporary that dies with this statement, so the PartHeader must
        // own the text it carries.
        const PartHeader part = ReadPartHeader(ParseHeaderBlock(row.header).header);
        // Presence is compared first. Where the row's name is nullptr both sides are empty and the
        // block below is skipped, so the null pointer never reaches the string comparison.
        ASSERT_EQ(part.name.has_value(), row.name != nullptr);
        if (part.name) {
            EXPECT_EQ(U8(*part.name), row.name);
        }
    }
}

TEST(ContentFieldsTest, APartHeaderWhole) {
    const PartHeader part = ReadPartHeader(ParseHeaderBlock(
        "Content-Type: application/octet-stream; name=\"a.zip\"\n"
        "Content-Transfer-Encoding: base64\n"
        "Content-Transfer-Encoding: 7bit\n"
        "Content-Disposition: attachment; filename=\"a.zip\"; size=1234\n\n").header);
    EXPECT_EQ(part.type.MediaType(), "application/octet-stream");
    EXPECT_EQ(part.disposition.kind, Disposition::Attachment);
    // The first of the two Content-Transfer-Encoding fields counts. Going by the last, 7bit, would
    // leave the attachment as undecoded base64 text.
    EXPECT_EQ(part.encoding, TransferEncoding::Base64);
    ASSERT_TRUE(part.name);
    EXPECT_EQ(U8(*part.name), "a.zip");
    EXPECT_FALSE(part.partial);
    // This compares the full set, so an unexpected defect fails as surely as a missing one: the
    // repeated field is noted, while the size parameter and a name given in both fields are not.
    EXPECT_EQ(DefectNames(part.defects), DefectNames(DefectsOf({Defect::RepeatedField})));
}

// Absent is not the same as invalid: the disposition is None rather than Other, the encoding
// SevenBit rather than Unknown, and nothing is reported.
TEST(ContentFieldsTest, NoMimeFieldsAtAll) {
    const PartHeader part = ReadPartHeader(ParseHeaderBlock("Subject: hello\n\n").header);
    EXPECT_EQ(part.type.MediaType(), "text/plain");
    EXPECT_FALSE(part.type.given);
    EXPECT_EQ(part.disposition.kind, Disposition::None);
    EXPECT_EQ(part.encoding, TransferEncoding::SevenBit);
    EXPECT_FALSE(part.name);
    EXPECT_FALSE(part.defects.Any());
}

}  // namespace
}  // namespace tolvane::archiver::mime
