// One rule of a uuencode begin line for its three users: Tolvane's detector (which files
// the archiver gets), the archiver's uudecoder (which blocks it decodes) and the report's
// list of a message's attachments. Each line of the table goes into a small news message
// that all three read; they must agree with the rule, and with each other.
#include "archiver/uu/begin_line.h"

#include <gtest/gtest.h>

#include "archiver/output/entry_name.h"
#include "archiver/tests/sandbox.h"
#include "extraction/uu_detector.h"

namespace tolvane::archiver {
namespace {

using tolvane::testing::Utf8;
using tolvane::testing::Wide;

struct BeginCase {
    const char* line;
    bool begins;       // a begin line by the rule
    const char* name;  // the name it gives, when it is one
};

// The rule is the detector's: "begin ", three octal digits and three bytes more.
const BeginCase kCases[] = {
    {"begin 644 ab.txt", true, "ab.txt"},
    {"begin 644 ab", true, "ab"},                        // the shortest: six bytes after "begin "
    {"begin 644 a", false, nullptr},                     // five bytes after "begin "
    {"begin 6440ab", true, "ab"},                        // the fourth byte is not looked at: the mode runs on
    {"begin 0644 c.png", true, "c.png"},                 // four digits of mode
    {"begin 12345 z", true, "z"},                        // five digits; the name may be short when the mode is long
    {"begin 100644 deep.bin", true, "deep.bin"},
    {"begin 644x ab", true, "x ab"},                     // the mode ends at the first byte that is no octal digit
    {"begin 600 a b.gif", true, "a b.gif"},              // blanks inside the name are the name's
    {"begin 644\tab.txt", true, "ab.txt"},               // a tab before the name
    {"begin 644   ab.txt", true, "ab.txt"},              // several blanks before the name
    {"begin 644 ab.txt  \t", true, "ab.txt"},            // blanks an editor left after it
    {"begin 755 dir/pic.jpg", true, "dir/pic.jpg"},      // the decoder drops the folder part
    {"begin 644   ", true, ""},                          // a begin line without a name
    {"begin 844 ab.txt", false, nullptr},                // 8 is no octal digit
    {"begin 648 ab.txt", false, nullptr},
    {"begin 64 abcd", false, nullptr},                   // two digits
    {"Begin 644 ab.txt", false, nullptr},                // lower case only
    {" begin 644 ab.txt", false, nullptr},               // at the line's start only
    {"begin  644 ab.txt", false, nullptr},               // one blank after "begin"
    {"beginning 644 ab", false, nullptr},
    {"begin the day", false, nullptr},
    {"begin", false, nullptr},
};

// "abc", uuencoded.
constexpr char kData[] = "#86)C";

std::string Message(const char* beginLine, const std::string& lineEnd) {
    std::string message;
    for (const char* line :
         {"From: poster@example.net", "Subject: one file", "", "Some text.", beginLine, kData, "`", "end"})
        message.append(line).append(lineEnd);
    return message;
}

std::wstring WithoutFolder(const std::wstring& name) { return name.substr(name.find_last_of(L"/\\") + 1); }

TEST(BeginLineTest, TheRuleItself) {
    for (const BeginCase& row : kCases) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(uu::IsBeginLine(row.line), row.begins);
        const std::optional<uu::BeginLine> parsed = uu::ParseBeginLine(row.line);
        ASSERT_EQ(parsed.has_value(), row.begins);
        if (parsed) {
            EXPECT_EQ(parsed->name, row.name);
            EXPECT_GE(parsed->mode.size(), 3u);
        }
    }
}

TEST(BeginLineTest, DetectorDecoderAndReportAgreeOnEveryLine) {
    for (const std::string& lineEnd : {std::string("\r\n"), std::string("\n"), std::string("\r")}) {
        for (const BeginCase& row : kCases) {
            SCOPED_TRACE(::testing::Message() << "[" << row.line << "] line end "
                                              << (lineEnd == "\n" ? "LF" : lineEnd == "\r" ? "CR" : "CR LF"));
            tolvane::testing::MessageRecorder boxes;
            testing::Sandbox sandbox;
            const std::string message = Message(row.line, lineEnd);
            tolvane::testing::WriteBytes(sandbox.input(), message);

            EXPECT_EQ(IsUuencodedFile(sandbox.input()), row.begins) << "the detector";

            const Report report = sandbox.Extract(message);
            const std::wstring name = row.begins ? Wide(row.name) : L"";
            if (!row.begins) {
                EXPECT_TRUE(report.inputRefused) << "the decoder: " << testing::ProblemsText(report);
            } else if (name.empty()) {
                // Taken as a block, and reported: nothing is passed by in silence.
                ASSERT_EQ(report.problems.size(), 1u) << testing::ProblemsText(report);
                EXPECT_EQ(report.problems[0].entry, L"");
                EXPECT_EQ(report.problems[0].failure,
                          (Failure{.kind = FailureKind::BlockNameRefused,
                                   .number = static_cast<uint64_t>(output::NameProblem::Empty)}));
            } else {
                EXPECT_TRUE(report.Clean()) << testing::ProblemsText(report);
                EXPECT_EQ(sandbox.Inside(), (testing::Tree{{WithoutFolder(name), "abc"}})) << "the decoder";
            }

            const InputLabel& label = report.label;
            EXPECT_EQ(label.subject, L"one file");
            EXPECT_EQ(label.attachments, name.empty() ? std::vector<std::wstring>() : std::vector<std::wstring>{name})
                << "the report's attachments";
            EXPECT_TRUE(boxes.messages().empty());
        }
    }
}

}  // namespace
}  // namespace tolvane::archiver
