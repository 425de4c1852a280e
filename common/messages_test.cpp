/*
 * Raises messages and reads them back from a MessageRecorder, checking the kind, caption and text
 * each function passes on, the rule for the added full stop, and that a reported error does not
 * stop what follows.
 */
#include "common/messages.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace tolvane {
namespace {

TEST(Messages, KindsCarryTheirCaptions) {
    testing::MessageRecorder recorder;
    ShowPlainMessage(L"plain");
    ShowErrorMessage(L"bad");
    ReportRaisedError(L"raised");
    // ASSERT, since the lines below index three entries.
    ASSERT_EQ(recorder.messages().size(), 3u);
    EXPECT_EQ(recorder.messages()[0].kind, MessageKind::Plain);
    // Holds only while the test program is built under this name.
    EXPECT_EQ(recorder.messages()[0].caption, L"common_tests");  // the program file's name
    EXPECT_EQ(recorder.messages()[1].kind, MessageKind::Error);
    EXPECT_EQ(recorder.messages()[1].caption, L"Error");
    EXPECT_EQ(recorder.messages()[2].kind, MessageKind::ErrorReport);
    EXPECT_EQ(recorder.messages()[2].caption, L"common_tests");
}

TEST(Messages, ErrorReportAddsAFullStopAfterCharactersSortingAfterDot) {
    const struct {
        const wchar_t* message;
        const wchar_t* shown;
    } cases[] = {
        {L"No more room for temp files", L"No more room for temp files."},
        {L"Code 23", L"Code 23."},
        {L"Done.", L"Done."},
        {L"Really?", L"Really?."},      // '?' sorts after '.'
        {L"Keep (this)", L"Keep (this)"},  // ')' sorts before '.'
        {L"", L""},
    };
    // The rule compares character codes: '3' is 0x33, above the dot's 0x2E, and gets a full stop;
    // ')' is 0x29 and does not.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Utf8(c.message));
        EXPECT_EQ(WithReportFullStop(c.message), c.shown);
    }
}

TEST(Messages, RunReportingErrorsReportsAndGoesOn) {
    testing::MessageRecorder recorder;
    bool after = false;
    RunReportingErrors([] { throw AppError(L"No more room for temp files"); });
    RunReportingErrors([&] { after = true; });
    EXPECT_TRUE(after);
    // Exactly one text: the second handler threw nothing and so added no report.
    ASSERT_EQ(recorder.texts(), std::vector<std::wstring>{L"No more room for temp files."});
}

}  // namespace
}  // namespace tolvane
