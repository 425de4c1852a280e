// Boundaries: as the Content-Type gives them, and the lines that match them.
#include "archiver/mime/boundary.h"

#include <gtest/gtest.h>

#include "archiver/tests/mime/mime_test_support.h"

namespace tolvane::archiver::mime {
namespace {

// The boundary itself starts with dashes, so the rows show that exactly two more are needed before
// it: one extra, or none, is no match. After it may come "--" for the close, then blanks or tabs,
// then one line end. A lone CR counts as a line end, but in "\r\r\n" the first CR is left over and
// spoils the match.
TEST(BoundaryTest, Lines) {
    const std::string b = "----=_NextPart_000_0005";
    const struct {
        std::string line;
        BoundaryLine match;
    } kCases[] = {
        {"--" + b, BoundaryLine::Delimiter},
        {"--" + b + "\r\n", BoundaryLine::Delimiter},
        {"--" + b + "\n", BoundaryLine::Delimiter},
        {"--" + b + "  \t\r\n", BoundaryLine::Delimiter},  // transport padding
        {"--" + b + "--", BoundaryLine::Close},
        {"--" + b + "--\r\n", BoundaryLine::Close},
        {"--" + b + "-- \t\n", BoundaryLine::Close},
        {"--" + b + "x", BoundaryLine::None},             // a longer boundary is another one
        {"--" + b + "-", BoundaryLine::None},
        {"--" + b + "---", BoundaryLine::None},
        {"--" + b + " x", BoundaryLine::None},
        {" --" + b, BoundaryLine::None},
        {"-" + b, BoundaryLine::None},
        {b, BoundaryLine::None},
        {"--" + b.substr(0, b.size() - 1), BoundaryLine::None},
        {"--", BoundaryLine::None},
        {"", BoundaryLine::None},
        {"--" + b + "\r", BoundaryLine::Delimiter},
        {"--" + b + "\r\r\n", BoundaryLine::None},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(MatchBoundary(row.line, b), row.match);
    }
    // With an empty boundary "--" would read as a delimiter and "----" as a close, so neither may
    // match.
    EXPECT_EQ(MatchBoundary("--", ""), BoundaryLine::None);
    EXPECT_EQ(MatchBoundary("----", ""), BoundaryLine::None);
}

// Blanks at the end of a quoted boundary are dropped, since on a delimiter line they could not be
// told from padding. An empty boundary is reported as missing, like an absent one.
TEST(BoundaryTest, FromTheContentType) {
    // Exactly at the limit, which is still accepted; the row with one more "b" gets no boundary
    // and a defect, not a shortened one.
    const std::string longest(kMaxBoundaryBytes, 'b');
    const struct {
        std::string value;
        std::optional<std::string> boundary;
        Defects defects;
    } kCases[] = {
        {"multipart/mixed; boundary=simple", "simple", {}},
        {"multipart/mixed; boundary=\"with space and (parens)\"", "with space and (parens)", {}},
        {"multipart/mixed; boundary=\"trailing  \"", "trailing", {}},
        {"multipart/mixed; boundary=\"" + std::string(70, 'x') + "\"", std::string(70, 'x'), {}},
        {"multipart/mixed; boundary=\"" + std::string(200, 'x') + "\"", std::string(200, 'x'), {}},  // longer than RFC's 70
        {"multipart/mixed; boundary=" + longest, longest, {}},
        {"multipart/mixed; boundary=" + longest + "b", std::nullopt, testing::DefectsOf({Defect::BoundaryTooLong})},
        {"multipart/mixed; boundary=\"\"", std::nullopt, testing::DefectsOf({Defect::MissingBoundary})},
        {"multipart/mixed", std::nullopt, testing::DefectsOf({Defect::MissingBoundary})},
        {"multipart/mixed; boundary*=us-ascii''a%20b", "a b", {}},
    };
    for (const auto& row : kCases) {
        // Cut to 80 characters to keep the longest values out of failure messages.
        SCOPED_TRACE(row.value.substr(0, 80));
        // Kept apart from the defects below, so that only what BoundaryOf adds is compared with
        // the row.
        Defects parsing;
        const ContentType type = ParseContentType(row.value, parsing);
        Defects defects;
        EXPECT_EQ(BoundaryOf(type, defects), row.boundary);
        EXPECT_EQ(testing::DefectNames(defects), testing::DefectNames(row.defects));
    }
}

}  // namespace
}  // namespace tolvane::archiver::mime
