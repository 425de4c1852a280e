// The structured fields' shape: a leading token and parameters, with comments, quotes and
// the faults mail programs make.
#include "archiver/mime/structured.h"

#include <gtest/gtest.h>

#include <vector>

#include "archiver/tests/mime/mime_test_support.h"

namespace tolvane::archiver::mime {
namespace {

using testing::DefectNames;
using testing::DefectsOf;

// Parameters as "name=value;" ("name;" without a value).
std::string Shown(const StructuredValue& parsed) {
    std::string text = parsed.token;
    // Written even when the token is empty, so an empty field shows as a lone bar.
    text += '|';
    for (const RawParameter& p : parsed.parameters) {
        text.append(p.name);
        // Keeps an empty value apart from none at all: "filename=" shows as "filename=;" and a
        // bare "filename" as "filename;".
        if (p.hasValue) text.append("=").append(p.value);
        text += ';';
    }
    return text;
}

struct Case {
    // Also serves as the trace label, so a failure prints the input.
    const char* value;
    const char* shown;
    Defects defects;
};

// A parenthesis right after unquoted text belongs to the value, so pic(1).jpg stays whole, while
// one after a space starts a comment that is dropped, as in "us-ascii (Plain text)". A parameter
// that lacks its semicolon after the token is reported as junk but still read. In ";;text/plain"
// the token is empty and text/plain becomes a parameter name without a value. An encoded word
// passes through undecoded.
const Case kCases[] = {
    {"text/plain", "text/plain|", {}},
    {"TEXT/Plain; CharSet=UTF-8", "text/plain|charset=UTF-8;", {}},  // names lower-cased, values kept
    {"text / plain ;charset = us-ascii", "text/plain|charset=us-ascii;", {}},
    {"text/plain (a comment) ; charset=us-ascii", "text/plain|charset=us-ascii;", {}},
    {"(lead) text/(mid)plain; (c) name (c) = (c) \"a.txt\" (c)", "text/plain|name=a.txt;", {}},
    {"text/plain; charset=us-ascii (Plain text)", "text/plain|charset=us-ascii;", {}},
    {"text/plain (nested (comment) \\) still) ; a=1", "text/plain|a=1;", {}},
    {"text/plain (never closed; a=1", "text/plain|", DefectsOf({Defect::UnclosedComment})},
    {"text/plain;; charset=\"utf-8\";", "text/plain|charset=utf-8;", {}},
    {";;text/plain", "|text/plain;", DefectsOf({Defect::ParameterWithoutValue})},
    {"attachment; filename=\"a;b.txt\"", "attachment|filename=a;b.txt;", {}},
    {"attachment; filename=\"a \\\"quoted\\\" \\\\ name\"", "attachment|filename=a \"quoted\" \\ name;", {}},
    // Windows paths, as some programs write them unescaped: only \" and \\ are escapes.
    {"attachment; filename=\"C:\\temp\\report.doc\"", "attachment|filename=C:\\temp\\report.doc;", {}},
    {"attachment; filename=\"never closed", "attachment|filename=never closed;", DefectsOf({Defect::UnclosedQuote})},
    {"attachment; filename=my holiday pic.jpg", "attachment|filename=my holiday pic.jpg;", {}},
    {"attachment; filename=pic(1).jpg", "attachment|filename=pic(1).jpg;", {}},
    {"attachment; filename=", "attachment|filename=;", {}},
    {"attachment; filename", "attachment|filename;", DefectsOf({Defect::ParameterWithoutValue})},
    {"attachment; filename junk=1", "attachment|filename;", DefectsOf({Defect::ParameterWithoutValue, Defect::JunkInField})},
    {"attachment; filename=\"a.txt\" junk; size=3", "attachment|filename=a.txt;size=3;", DefectsOf({Defect::JunkInField})},
    {"attachment; =orphan; size=3", "attachment|size=3;", DefectsOf({Defect::JunkInField})},
    {"text/plain charset=us-ascii", "text/plain|charset=us-ascii;", DefectsOf({Defect::JunkInField})},
    {"multipart/mixed;\r\n\tboundary=\"----=_NextPart_000_0005\"", "multipart/mixed|boundary=----=_NextPart_000_0005;", {}},
    {"", "|", {}},
    {"   ", "|", {}},
    {"application/octet-stream; name=\"=?utf-8?B?w6Q=?=\"", "application/octet-stream|name==?utf-8?B?w6Q=?=;", {}},
};

TEST(StructuredTest, TokensAndParameters) {
    for (const Case& row : kCases) {
        SCOPED_TRACE(row.value);
        Defects defects;
        // The parse inside this check is what fills defects, so the comparison of faults has to
        // follow it.
        EXPECT_EQ(Shown(ParseStructured(row.value, defects)), row.shown);
        EXPECT_EQ(DefectNames(defects), DefectNames(row.defects));
    }
}

TEST(StructuredTest, ParametersPastTheLimitAreDropped) {
    std::string value = "text/plain";
    // Ten more than the limit, numbered from p0, so a parameter's name tells its position in the
    // field.
    for (std::size_t i = 0; i < kMaxParameters + 10; ++i) value.append("; p").append(std::to_string(i)).append("=v");
    Defects defects;
    const StructuredValue parsed = ParseStructured(value, defects);
    // Ends the test on a wrong count, since back() below is undefined on an empty vector.
    ASSERT_EQ(parsed.parameters.size(), kMaxParameters);
    // Numbering starts at 0, so the last one kept carries the limit less one: the first to come
    // are kept and the surplus is cut from the end.
    EXPECT_EQ(parsed.parameters.back().name, std::string("p").append(std::to_string(kMaxParameters - 1)));
    // Asks for this one fault and would not notice others beside it.
    EXPECT_TRUE(defects.Has(Defect::TooManyParameters));
}

}  // namespace
}  // namespace tolvane::archiver::mime
