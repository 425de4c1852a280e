// The front end in-process, with the message boxes and the report window taken over:
// what the user is told, where, and the exit code. The program itself runs as a child
// process in program_test.cpp, and hands reports to a real window in handover_test.cpp.
#include "archiver/program/front_end.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "archiver/program/reporter.h"
#include "archiver/output/entry_name.h"
#include "archiver/tests/sandbox.h"
#include "archiver/tests/zip_builder.h"

namespace tolvane::unpack {
namespace {

using testing::BuildZip;
using testing::Sandbox;
using tolvane::testing::MessageRecorder;
using tolvane::testing::Utf8;

// Takes over the report window while it lives and keeps what it would have been handed.
class WindowRecorder {
public:
    WindowRecorder() {
        SetWindowReportSink([this](const InputReport& report) { reports_.push_back(report); });
    }
    WindowRecorder(const WindowRecorder&) = delete;
    WindowRecorder& operator=(const WindowRecorder&) = delete;
    ~WindowRecorder() { SetWindowReportSink(nullptr); }
    const std::vector<InputReport>& reports() const { return reports_; }

private:
    std::vector<InputReport> reports_;
};

struct ArgsCase {
    std::vector<std::wstring> args;
    const wchar_t* error;  // nullptr: accepted
};

TEST(FrontEndTest, ParsesTheSwitchesTolvanePassesAndRefusesTheRest) {
    const ArgsCase cases[] = {
        {{L"-min", L"-e", L"-o", L"C:\\in.zip"}, nullptr},
        {{L"-e", L"C:\\in.zip"}, nullptr},
        {{L"-MIN", L"-E", L"-O", L"-Q", L"in.zip"}, nullptr},
        {{L"C:\\in.zip", L"-e"}, nullptr},
        {{L"-?"}, nullptr},
        {{L"-h"}, nullptr},
        {{}, L"Nothing to do: -e (extract) is missing."},
        {{L"-min", L"-o", L"C:\\in.zip"}, L"Nothing to do: -e (extract) is missing."},
        {{L"-min", L"-e", L"-o"}, L"No input file given."},
        {{L"-e", L"-x", L"C:\\in.zip"}, L"Unknown switch -x."},
        {{L"-e", L"/o", L"C:\\in.zip"}, L"More than one input given: /o and C:\\in.zip."},
        {{L"-e", L"--", L"C:\\in.zip"}, L"Unknown switch --."},
        {{L"-e", L"-ox", L"C:\\in.zip"}, L"Unknown switch -ox."},
        {{L"-e", L"a.zip", L"b.zip"}, L"More than one input given: a.zip and b.zip."},
        {{L"-e", L""}, L"The input's name is empty."},
    };
    for (const ArgsCase& row : cases) {
        std::wstring joined;
        for (const std::wstring& arg : row.args) joined += L"[" + arg + L"]";
        SCOPED_TRACE(Utf8(joined));
        const ParsedArguments parsed = ParseArguments(row.args);
        EXPECT_EQ(parsed.switches.has_value(), row.error == nullptr);
        EXPECT_EQ(parsed.error, row.error ? row.error : L"");
    }
    const ParsedArguments full = ParseArguments({L"-min", L"-e", L"-o", L"C:\\in.zip"});
    ASSERT_TRUE(full.switches);
    EXPECT_TRUE(full.switches->minimized && full.switches->extract && full.switches->overwrite);
    EXPECT_FALSE(full.switches->quiet || full.switches->help);
    EXPECT_EQ(full.switches->input, L"C:\\in.zip");
}

// Runs in the sandbox's working folder for as long as it lives.
class InFolder {
public:
    explicit InFolder(const std::wstring& folder) {
        wchar_t previous[MAX_PATH * 4];
        previous_.assign(previous, ::GetCurrentDirectoryW(static_cast<DWORD>(std::size(previous)), previous));
        EXPECT_TRUE(::SetCurrentDirectoryW(folder.c_str()));
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    ~InFolder() { ::SetCurrentDirectoryW(previous_.c_str()); }

private:
    std::wstring previous_;
};

std::string ArchiveWithProblems() {
    return BuildZip({{.name = "good.txt", .data = "fine"},
                     {.name = "../escape.txt", .data = "evil"},
                     {.name = "secret.txt", .data = "s", .method = 0, .flags = 1}});
}

enum class Where { Nowhere, Box, Window };

struct ReportCase {
    const char* label;
    std::vector<std::wstring> switches;
    std::string input;
    int exitCode;
    Where where;
    MessageKind kind;  // of the box, when there is one
    std::vector<std::wstring> textParts;
};

// The whole text the user gets: the box's, or the window's row as it is copied.
std::wstring ReportedText(const MessageRecorder& boxes, const WindowRecorder& window) {
    if (!boxes.messages().empty()) return boxes.messages()[0].text;
    return window.reports().empty() ? std::wstring() : ReportText(window.reports()[0]);
}

TEST(FrontEndTest, OneReportAtTheEndNamesTheInputAndEveryFailure) {
    constexpr auto kParentFolder = static_cast<uint64_t>(NameProblem::ParentFolder);
    const std::string good = BuildZip({{.name = "good.txt", .data = "fine"}});
    const ReportCase cases[] = {
        {"failures, unattended: to the window, no box", {L"-min", L"-e", L"-o"}, ArchiveWithProblems(), kExitSomeFailed,
         Where::Window, MessageKind::Error,
         {L"input.bin", L"../escape.txt: " + TextOf({.kind = FailureKind::EntryNameRefused, .number = kParentFolder}),
          L"secret.txt: " + TextOf({.kind = FailureKind::NoPasswordOpens})}},
        {"failures, attended", {L"-e"}, ArchiveWithProblems(), kExitSomeFailed, Where::Box, MessageKind::Error,
         {L"Problems unpacking ", L"input.bin", L"../escape.txt", L"secret.txt"}},
        {"refused input, unattended", {L"-min", L"-e", L"-o"}, "not an archive", kExitInputRefused, Where::Window,
         MessageKind::Error, {L"Could not unpack", L"input.bin", TextOf({.kind = FailureKind::NeitherZipNorUu})}},
        {"refused input, attended", {L"-e", L"-o"}, "not an archive", kExitInputRefused, Where::Box, MessageKind::Error,
         {L"Could not unpack ", L"input.bin", TextOf({.kind = FailureKind::NeitherZipNorUu})}},
        {"success, attended", {L"-e"}, good, kExitOk, Where::Box, MessageKind::Plain,
         {L"1 file(s) extracted from ", L"input.bin"}},
        {"success, unattended", {L"-min", L"-e", L"-o"}, good, kExitOk, Where::Nowhere, MessageKind::Plain, {}},
        {"failures, quiet", {L"-min", L"-e", L"-q"}, ArchiveWithProblems(), kExitSomeFailed, Where::Nowhere,
         MessageKind::Plain, {}},
    };
    for (const ReportCase& row : cases) {
        SCOPED_TRACE(row.label);
        Sandbox sandbox;
        tolvane::testing::WriteBytes(sandbox.input(), row.input);
        MessageRecorder boxes;
        WindowRecorder window;
        InFolder inside(sandbox.out());
        std::vector<std::wstring> args = row.switches;
        args.push_back(sandbox.input());
        EXPECT_EQ(RunFrontEnd(args), row.exitCode);
        EXPECT_EQ(boxes.messages().size(), row.where == Where::Box ? 1u : 0u);
        EXPECT_EQ(window.reports().size(), row.where == Where::Window ? 1u : 0u);
        if (row.where == Where::Box && !boxes.messages().empty()) {
            EXPECT_EQ(boxes.messages()[0].kind, row.kind);
        }
        if (row.where == Where::Window && !window.reports().empty()) {
            EXPECT_EQ(window.reports()[0].input, sandbox.input());
            EXPECT_EQ(window.reports()[0].targetFolder, sandbox.out());
        }
        const std::wstring text = ReportedText(boxes, window);
        for (const std::wstring& part : row.textParts)
            EXPECT_NE(text.find(part), std::wstring::npos) << Utf8(part) << " not in " << Utf8(text);
    }
}

TEST(FrontEndTest, AVeryLongListIsShortenedInTheBox) {
    std::vector<testing::TestEntry> entries;
    for (int i = 0; i < 40; ++i) entries.push_back({.name = "bad" + std::to_string(i) + "?.txt", .data = "x"});
    Sandbox sandbox;
    tolvane::testing::WriteBytes(sandbox.input(), BuildZip(entries));
    MessageRecorder recorder;
    InFolder inside(sandbox.out());
    EXPECT_EQ(RunFrontEnd({L"-e", sandbox.input()}), kExitSomeFailed);
    ASSERT_EQ(recorder.messages().size(), 1u);
    const std::wstring& text = recorder.messages()[0].text;
    EXPECT_NE(text.find(L"bad0?.txt"), std::wstring::npos);
    EXPECT_NE(text.find(L"bad24?.txt"), std::wstring::npos);
    EXPECT_EQ(text.find(L"bad25?.txt"), std::wstring::npos);
    EXPECT_NE(text.find(L"... and 15 more"), std::wstring::npos);
}

TEST(FrontEndTest, UsageErrorsAndHelpShowTheUsageText) {
    struct UsageCase {
        std::vector<std::wstring> args;
        int exitCode;
        MessageKind kind;
    };
    const UsageCase cases[] = {
        {{L"-e", L"-x", L"in.zip"}, kExitUsage, MessageKind::Error},
        {{}, kExitUsage, MessageKind::Error},
        {{L"-?"}, kExitOk, MessageKind::Plain},
    };
    for (const UsageCase& row : cases) {
        SCOPED_TRACE(row.exitCode);
        MessageRecorder recorder;
        EXPECT_EQ(RunFrontEnd(row.args), row.exitCode);
        ASSERT_EQ(recorder.messages().size(), 1u);
        EXPECT_EQ(recorder.messages()[0].kind, row.kind);
        EXPECT_NE(recorder.messages()[0].text.find(UsageText()), std::wstring::npos);
    }
}

// Unattended, even a wrong command line must not wait for a person.
TEST(FrontEndTest, AnUnattendedUsageErrorGoesToTheWindow) {
    MessageRecorder boxes;
    WindowRecorder window;
    EXPECT_EQ(RunFrontEnd({L"-min", L"-e", L"-x", L"in.zip"}), kExitUsage);
    EXPECT_TRUE(boxes.messages().empty());
    ASSERT_EQ(window.reports().size(), 1u);
    const std::wstring text = ReportText(window.reports()[0]);
    EXPECT_NE(text.find(L"Unknown switch -x."), std::wstring::npos) << Utf8(text);
    EXPECT_NE(text.find(L"Usage: tolvane_unpack"), std::wstring::npos) << Utf8(text);
}

}  // namespace
}  // namespace tolvane::unpack
