// The front end in-process, with the message boxes taken over: what the user is told and
// the exit code. The program itself runs as a child process in program_test.cpp.
#include "archiver/front_end.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "archiver/tests/sandbox.h"
#include "archiver/tests/zip_builder.h"

namespace tolvane::unpack {
namespace {

using testing::BuildZip;
using testing::Sandbox;
using tolvane::testing::MessageRecorder;
using tolvane::testing::Utf8;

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

struct BoxCase {
    const char* label;
    std::vector<std::wstring> switches;
    std::string input;
    int exitCode;
    MessageKind kind;  // of the one box expected; none when the text is empty
    std::vector<std::wstring> textParts;
};

TEST(FrontEndTest, OneBoxAtTheEndNamesTheInputAndEveryFailure) {
    const std::string good = BuildZip({{.name = "good.txt", .data = "fine"}});
    const BoxCase cases[] = {
        {"failures, unattended", {L"-min", L"-e", L"-o"}, ArchiveWithProblems(), kExitSomeFailed, MessageKind::Error,
         {L"Problems unpacking ", L"input.bin", L"../escape.txt: the name climbs", L"secret.txt: is encrypted"}},
        {"failures, attended", {L"-e"}, ArchiveWithProblems(), kExitSomeFailed, MessageKind::Error,
         {L"input.bin", L"../escape.txt", L"secret.txt"}},
        {"refused input", {L"-min", L"-e", L"-o"}, "not an archive", kExitInputRefused, MessageKind::Error,
         {L"Could not unpack ", L"input.bin", L"neither a zip archive nor"}},
        {"success, attended", {L"-e"}, good, kExitOk, MessageKind::Plain, {L"1 file(s) extracted from ", L"input.bin"}},
        {"success, unattended", {L"-min", L"-e", L"-o"}, good, kExitOk, MessageKind::Plain, {}},
        {"failures, quiet", {L"-min", L"-e", L"-q"}, ArchiveWithProblems(), kExitSomeFailed, MessageKind::Plain, {}},
    };
    for (const BoxCase& row : cases) {
        SCOPED_TRACE(row.label);
        Sandbox sandbox;
        tolvane::testing::WriteBytes(sandbox.input(), row.input);
        MessageRecorder recorder;
        InFolder inside(sandbox.out());
        std::vector<std::wstring> args = row.switches;
        args.push_back(sandbox.input());
        EXPECT_EQ(RunFrontEnd(args), row.exitCode);
        if (row.textParts.empty()) {
            EXPECT_TRUE(recorder.messages().empty());
            continue;
        }
        ASSERT_EQ(recorder.messages().size(), 1u);
        EXPECT_EQ(recorder.messages()[0].kind, row.kind);
        for (const std::wstring& part : row.textParts)
            EXPECT_NE(recorder.messages()[0].text.find(part), std::wstring::npos)
                << Utf8(part) << " not in " << Utf8(recorder.messages()[0].text);
    }
}

TEST(FrontEndTest, AVeryLongListIsShortenedInTheBox) {
    std::vector<testing::TestEntry> entries;
    for (int i = 0; i < 40; ++i) entries.push_back({.name = "bad" + std::to_string(i) + "?.txt", .data = "x"});
    Sandbox sandbox;
    tolvane::testing::WriteBytes(sandbox.input(), BuildZip(entries));
    MessageRecorder recorder;
    InFolder inside(sandbox.out());
    EXPECT_EQ(RunFrontEnd({L"-min", L"-e", sandbox.input()}), kExitSomeFailed);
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

}  // namespace
}  // namespace tolvane::unpack
