// The front end in-process, with the message boxes, the report window and the password
// prompt taken over, and a store of remembered passwords of its own (empty unless a test
// fills it): what the user is told, where, and the exit code. The program itself runs as
// a child process in program_test.cpp, and hands reports to a real window in
// handover_test.cpp.
#include "archiver/program/failure_text.h"
#include "archiver/program/front_end.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>

#include "archiver/output/entry_name.h"
#include "archiver/program/input_origin.h"
#include "archiver/program/reporter.h"
#include "archiver/report_window/report_log.h"
#include "archiver/tests/password_doubles.h"
#include "archiver/tests/sandbox.h"
#include "archiver/tests/message/message_support.h"
#include "archiver/tests/zip_builder.h"
#include "common/input_origin.h"
#include "tests/support/scoped_env.h"

namespace tolvane::archiver {
namespace {

using testing::BuildZip;
using testing::MemoryStore;
using testing::Sandbox;
using testing::ScriptedPrompt;
using tolvane::testing::MessageRecorder;
using tolvane::testing::ScopedEnv;
using tolvane::testing::Utf8;

// The front end with nothing remembered and a prompt that answers as the test says.
struct Passwords {
    MemoryStore store;
    ScriptedPrompt prompt;

    int Run(const std::vector<std::wstring>& args) { return program::RunFrontEnd(args, store, prompt); }
};

// Takes over the report window while it lives and keeps what it would have been handed.
class WindowRecorder {
public:
    WindowRecorder() {
        program::SetWindowReportSink([this](const report_window::InputReport& report) { reports_.push_back(report); });
    }
    WindowRecorder(const WindowRecorder&) = delete;
    WindowRecorder& operator=(const WindowRecorder&) = delete;
    ~WindowRecorder() { program::SetWindowReportSink(nullptr); }
    const std::vector<report_window::InputReport>& reports() const { return reports_; }

private:
    std::vector<report_window::InputReport> reports_;
};

struct ArgsCase {
    std::vector<std::wstring> args;
    std::optional<program::CommandLineProblem> problem;  // none: accepted
};

TEST(FrontEndTest, ParsesTheSwitchesTolvanePassesAndRefusesTheRest) {
    const ArgsCase cases[] = {
        {{L"-min", L"-e", L"-o", L"C:\\in.zip"}, std::nullopt},
        {{L"-e", L"C:\\in.zip"}, std::nullopt},
        {{L"-MIN", L"-E", L"-O", L"-Q", L"in.zip"}, std::nullopt},
        {{L"C:\\in.zip", L"-e"}, std::nullopt},
        {{L"-?"}, std::nullopt},
        {{L"-h"}, std::nullopt},
        {{}, program::CommandLineProblem{program::CommandLineFault::ExtractMissing}},
        {{L"-min", L"-o", L"C:\\in.zip"}, program::CommandLineProblem{program::CommandLineFault::ExtractMissing}},
        {{L"-min", L"-e", L"-o"}, program::CommandLineProblem{program::CommandLineFault::NoInput}},
        {{L"-e", L"-x", L"C:\\in.zip"}, program::CommandLineProblem{program::CommandLineFault::UnknownSwitch, L"-x"}},
        {{L"-e", L"/o", L"C:\\in.zip"},
         program::CommandLineProblem{program::CommandLineFault::MoreThanOneInput, L"/o", L"C:\\in.zip"}},
        {{L"-e", L"--", L"C:\\in.zip"}, program::CommandLineProblem{program::CommandLineFault::UnknownSwitch, L"--"}},
        {{L"-e", L"-ox", L"C:\\in.zip"}, program::CommandLineProblem{program::CommandLineFault::UnknownSwitch, L"-ox"}},
        {{L"-e", L"a.zip", L"b.zip"},
         program::CommandLineProblem{program::CommandLineFault::MoreThanOneInput, L"a.zip", L"b.zip"}},
        {{L"-e", L""}, program::CommandLineProblem{program::CommandLineFault::EmptyInputName}},
        {{L"-e", L"-sKeeps Its CASE", L"in.zip"}, std::nullopt},
        // "-s secret": the password would be taken for the input.
        {{L"-e", L"-s", L"secret", L"in.zip"},
         program::CommandLineProblem{program::CommandLineFault::PasswordSwitchAlone}},
        // With a password given, no argument is repeated: it may be a piece of the password.
        {{L"-e", L"-sHUNTER2", L"secret", L"in.zip"},
         program::CommandLineProblem{program::CommandLineFault::MoreThanOneInput}},
        {{L"-e", L"-x", L"-sHUNTER2", L"in.zip"},
         program::CommandLineProblem{program::CommandLineFault::UnknownSwitch}},
    };
    for (const ArgsCase& row : cases) {
        std::wstring joined;
        for (const std::wstring& arg : row.args) joined += L"[" + arg + L"]";
        SCOPED_TRACE(Utf8(joined));
        const program::ParsedArguments parsed = program::ParseArguments(row.args);
        EXPECT_EQ(parsed.switches.has_value(), !row.problem);
        EXPECT_EQ(parsed.problem, row.problem);
    }
    const program::ParsedArguments full = program::ParseArguments({L"-min", L"-e", L"-o", L"C:\\in.zip"});
    ASSERT_TRUE(full.switches);
    EXPECT_TRUE(full.switches->minimized && full.switches->extract && full.switches->overwrite);
    EXPECT_FALSE(full.switches->quiet || full.switches->help);
    EXPECT_EQ(full.switches->input, L"C:\\in.zip");
    EXPECT_FALSE(full.switches->password);
    const program::ParsedArguments withPassword = program::ParseArguments({L"-e", L"-sKeeps Its CASE", L"in.zip"});
    ASSERT_TRUE(withPassword.switches);
    EXPECT_EQ(withPassword.switches->password, L"Keeps Its CASE");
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

const password::PromptAnswer kSkip{password::PromptAnswer::SkipArchive, {}, false};

struct ReportCase {
    const char* label;
    std::vector<std::wstring> switches;
    std::string input;
    int exitCode;
    Where where;
    MessageKind kind;  // of the box, when there is one
    std::vector<std::wstring> textParts;
    std::deque<password::PromptAnswer> answers = {};  // the person at the password prompt
    size_t asked = 0;                       // how often they are asked
};

// The whole text the user gets: the box's, or the window's row as it is copied.
std::wstring ReportedText(const MessageRecorder& boxes, const WindowRecorder& window) {
    if (!boxes.messages().empty()) return boxes.messages()[0].text;
    return window.reports().empty() ? std::wstring() : report_window::ReportText(window.reports()[0]);
}

TEST(FrontEndTest, OneReportAtTheEndNamesTheInputAndEveryFailure) {
    constexpr auto kParentFolder = static_cast<uint64_t>(output::NameProblem::ParentFolder);
    const std::string good = BuildZip({{.name = "good.txt", .data = "fine"}});
    // Unattended is not quiet: Tolvane's user may be there to answer the password prompt.
    const ReportCase cases[] = {
        {"failures, unattended: to the window, no box",
         {L"-min", L"-e", L"-o"},
         ArchiveWithProblems(),
         program::kExitSomeFailed,
         Where::Window,
         MessageKind::Error,
         {L"input.bin",
          L"../escape.txt: " + program::TextOf({.kind = FailureKind::EntryNameRefused, .number = kParentFolder}),
          L"secret.txt: " + program::TextOf({.kind = FailureKind::SkippedAtPrompt})},
         {kSkip},
         1},
        {"failures, attended",
         {L"-e"},
         ArchiveWithProblems(),
         program::kExitSomeFailed,
         Where::Box,
         MessageKind::Error,
         {L"../escape.txt", L"secret.txt: " + program::TextOf({.kind = FailureKind::SkippedAtPrompt})},
         {kSkip},
         1},
        {"refused input, unattended",
         {L"-min", L"-e", L"-o"},
         "not an archive",
         program::kExitInputRefused,
         Where::Window,
         MessageKind::Error,
         {L"input.bin", program::TextOf({.kind = FailureKind::NeitherZipNorUu})}},
        {"refused input, attended",
         {L"-e", L"-o"},
         "not an archive",
         program::kExitInputRefused,
         Where::Box,
         MessageKind::Error,
         {program::TextOf({.kind = FailureKind::NeitherZipNorUu})}},
        {"success, attended", {L"-e"}, good, program::kExitOk, Where::Box, MessageKind::Plain, {}},
        {"success, unattended",
         {L"-min", L"-e", L"-o"},
         good,
         program::kExitOk,
         Where::Nowhere,
         MessageKind::Plain,
         {}},
        {"failures, quiet: nobody is asked",
         {L"-min", L"-e", L"-q"},
         ArchiveWithProblems(),
         program::kExitSomeFailed,
         Where::Nowhere,
         MessageKind::Plain,
         {},
         {kSkip},
         0},
    };
    for (const ReportCase& row : cases) {
        SCOPED_TRACE(row.label);
        Sandbox sandbox;
        tolvane::testing::WriteBytes(sandbox.input(), row.input);
        MessageRecorder boxes;
        WindowRecorder window;
        Passwords passwords;
        passwords.prompt.answers = row.answers;
        InFolder inside(sandbox.out());
        std::vector<std::wstring> args = row.switches;
        args.push_back(sandbox.input());
        EXPECT_EQ(passwords.Run(args), row.exitCode);
        ASSERT_EQ(passwords.prompt.asked.size(), row.asked);
        for (const password::PromptRequest& request : passwords.prompt.asked) EXPECT_EQ(request.entry, L"secret.txt");
        EXPECT_EQ(boxes.messages().size(), row.where == Where::Box ? 1u : 0u);
        EXPECT_EQ(window.reports().size(), row.where == Where::Window ? 1u : 0u);
        if (row.where == Where::Box && !boxes.messages().empty()) {
            EXPECT_EQ(boxes.messages()[0].kind, row.kind);
            // The box starts by saying how the input went, naming it as it was given.
            const std::wstring heading =
                row.exitCode == program::kExitOk
                    ? program::ExtractedText(1, sandbox.input())
                    : program::ReportHeading(row.exitCode == program::kExitInputRefused, sandbox.input());
            EXPECT_EQ(boxes.messages()[0].text.rfind(heading, 0), 0u) << Utf8(boxes.messages()[0].text);
        }
        if (row.where == Where::Window && !window.reports().empty()) {
            EXPECT_EQ(window.reports()[0].input, sandbox.input());
            EXPECT_EQ(window.reports()[0].targetFolder, sandbox.out());
            EXPECT_EQ(window.reports()[0].refused, row.exitCode == program::kExitInputRefused);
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
    Passwords passwords;
    InFolder inside(sandbox.out());
    EXPECT_EQ(passwords.Run({L"-e", sandbox.input()}), program::kExitSomeFailed);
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
        {{L"-e", L"-x", L"in.zip"}, program::kExitUsage, MessageKind::Error},
        {{}, program::kExitUsage, MessageKind::Error},
        {{L"-?"}, program::kExitOk, MessageKind::Plain},
    };
    for (const UsageCase& row : cases) {
        SCOPED_TRACE(row.exitCode);
        MessageRecorder recorder;
        Passwords passwords;
        EXPECT_EQ(passwords.Run(row.args), row.exitCode);
        ASSERT_EQ(recorder.messages().size(), 1u);
        EXPECT_EQ(recorder.messages()[0].kind, row.kind);
        EXPECT_NE(recorder.messages()[0].text.find(program::UsageText()), std::wstring::npos);
    }
}

// Unattended, even a wrong command line must not wait for a person.
TEST(FrontEndTest, AnUnattendedUsageErrorGoesToTheWindow) {
    MessageRecorder boxes;
    WindowRecorder window;
    Passwords passwords;
    EXPECT_EQ(passwords.Run({L"-min", L"-e", L"-x", L"in.zip"}), program::kExitUsage);
    EXPECT_TRUE(boxes.messages().empty());
    ASSERT_EQ(window.reports().size(), 1u);
    const std::wstring text = report_window::ReportText(window.reports()[0]);
    EXPECT_NE(text.find(program::TextOf(program::CommandLineProblem{program::CommandLineFault::UnknownSwitch, L"-x"})),
              std::wstring::npos)
        << Utf8(text);
    // The report indents the usage text's lines: its first line is looked for.
    const std::wstring usage = program::UsageText();
    EXPECT_NE(text.find(usage.substr(0, usage.find(L'\r'))), std::wstring::npos) << Utf8(text);
}

// A report made without unpacking (a wrong command line, the archiver's own failure) names
// the file the command line gives, or "the command line": never the command line itself,
// which may hold a password.
TEST(FrontEndTest, AReportWithoutUnpackingNamesTheFileGivenOrTheCommandLine) {
    Sandbox sandbox;
    tolvane::testing::WriteBytes(sandbox.input(), "not an archive");
    const std::wstring other = sandbox.root() + L"\\outside.txt";  // the sandbox makes it
    const std::wstring missing = sandbox.root() + L"\\missing.zip";
    struct Case {
        const char* label;
        std::vector<std::wstring> args;
        std::wstring input;
    };
    const Case cases[] = {
        {"an unknown switch and a file", {L"-min", L"-e", L"-x", sandbox.input()}, sandbox.input()},
        {"and a password", {L"-min", L"-e", L"-x", L"-sHUNTER2secret", sandbox.input()}, sandbox.input()},
        {"a file that is not there", {L"-min", L"-e", L"-x", missing}, L"the command line"},
        {"no file", {L"-min", L"-e", L"-sHUNTER2secret"}, L"the command line"},
        {"two files", {L"-min", L"-e", sandbox.input(), other}, L"the command line"},
        {"the password as a file", {L"-min", L"-e", L"-s", L"HUNTER2secret"}, L"the command line"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        MessageRecorder boxes;
        WindowRecorder window;
        Passwords passwords;
        EXPECT_EQ(passwords.Run(row.args), program::kExitUsage);
        ASSERT_EQ(window.reports().size(), 1u);
        EXPECT_EQ(window.reports()[0].input, row.input);
        EXPECT_EQ(report_window::ReportText(window.reports()[0]).find(L"HUNTER2"), std::wstring::npos);
    }
}

// Takes over the report window and the message boxes while it lives, as the recorders do,
// and fails the first hand-over to each.
struct FailingOnce {
    std::vector<report_window::InputReport> reports;
    std::vector<Message> boxes;

    FailingOnce() {
        program::SetWindowReportSink([this](const report_window::InputReport& report) {
            reports.push_back(report);
            if (reports.size() == 1) throw std::runtime_error("the window went away");
        });
        SetMessageSink([this](const Message& message) {
            boxes.push_back(message);
            if (boxes.size() == 1) throw std::runtime_error("the box went away");
        });
    }
    FailingOnce(const FailingOnce&) = delete;
    FailingOnce& operator=(const FailingOnce&) = delete;
    ~FailingOnce() {
        program::SetWindowReportSink(nullptr);
        SetMessageSink(nullptr);
    }
};

// The archiver's own failure (here the report window's hand-over, or the box, failing
// once) is reported with the input's name; the password is in no report and not in the log.
TEST(FrontEndTest, TheArchiversOwnFailureNamesTheInputAndNotThePassword) {
    for (const bool unattended : {true, false}) {
        SCOPED_TRACE(unattended ? "window" : "box");
        Sandbox sandbox;
        tolvane::testing::WriteBytes(sandbox.input(), ArchiveWithProblems());
        const tolvane::testing::TempDir profile;
        const ScopedEnv localAppData(L"LOCALAPPDATA", profile.path());
        FailingOnce sinks;
        const std::vector<report_window::InputReport>& reports = sinks.reports;
        const std::vector<Message>& boxes = sinks.boxes;
        Passwords passwords;
        InFolder inside(sandbox.out());
        std::vector<std::wstring> args = {L"-e", L"-o", L"-sHUNTER2secret", sandbox.input()};
        if (unattended) args.insert(args.begin(), L"-min");
        EXPECT_EQ(passwords.Run(args), program::kExitSomeFailed);

        std::wstring everything;
        if (unattended) {
            ASSERT_EQ(reports.size(), 2u);
            EXPECT_EQ(reports[1].input, sandbox.input());
            for (const report_window::InputReport& report : reports) everything += report_window::ReportText(report);
        } else {
            ASSERT_EQ(boxes.size(), 2u);
            for (const Message& box : boxes) everything += box.text;
        }
        const Failure thrown{.kind = FailureKind::Unexpected,
                             .name = unattended ? L"the window went away" : L"the box went away"};
        EXPECT_NE(everything.find(program::ProgramFailedText(thrown)), std::wstring::npos) << Utf8(everything);
        EXPECT_EQ(everything.find(L"HUNTER2"), std::wstring::npos) << Utf8(everything);
        const std::string log = tolvane::testing::ReadBytes(report_window::ReportLogPath());
        EXPECT_NE(log.find("escape.txt"), std::string::npos) << log;
        EXPECT_EQ(log.find("HUNTER2"), std::string::npos) << log;
    }
}

// Tolvane hands a uuencoded message over as a temporary copy, and names the message in the
// archiver's environment (common/input_origin.h): reports name the message, with the copy
// beside it. An archiver given another file than the copy named there reports that file.
TEST(FrontEndTest, ATemporaryCopyIsReportedAsTheFileItWasMadeFrom) {
    const std::wstring original = L"C:\\news\\holiday photos.nws";
    const std::string cutShort = "Subject: holiday\r\n\r\nbegin 644 beach.jpg\r\n#86)C\r\n";
    struct Case {
        const char* label;
        bool copyIsTheInput;  // TOLVANE_INPUT_COPY names the input (else another file)
        std::wstring originalVariable;
        bool unattended;
        bool namesOriginal;
    };
    const Case cases[] = {
        {"Tolvane's copy, unattended", true, original, true, true},
        {"Tolvane's copy, attended", true, original, false, true},
        {"another copy", false, original, true, false},
        {"no original named", true, L"", true, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        Sandbox sandbox;
        tolvane::testing::WriteBytes(sandbox.input(), cutShort);
        const ScopedEnv copy(kInputCopyVariable, row.copyIsTheInput ? sandbox.input() : sandbox.root() + L"\\EXT1.uue");
        const ScopedEnv originalVariable(kInputOriginalVariable, row.originalVariable);
        MessageRecorder boxes;
        WindowRecorder window;
        Passwords passwords;
        InFolder inside(sandbox.out());
        std::vector<std::wstring> args = {L"-e", L"-o", sandbox.input()};
        if (row.unattended) args.insert(args.begin(), L"-min");
        EXPECT_EQ(passwords.Run(args), program::kExitSomeFailed);
        const std::wstring shown =
            row.namesOriginal ? original + L" (temporary copy input.bin)" : sandbox.input();
        if (row.unattended) {
            ASSERT_EQ(window.reports().size(), 1u);
            const report_window::InputReport& report = window.reports()[0];
            EXPECT_EQ(report.input, row.namesOriginal ? original : sandbox.input());
            EXPECT_EQ(report.copy, row.namesOriginal ? sandbox.input() : L"");
            EXPECT_EQ(report_window::InputText(report), shown);
            EXPECT_NE(report_window::ReportText(report).find(L"  " + shown + L"\r\n"), std::wstring::npos)
                << Utf8(report_window::ReportText(report));
            EXPECT_EQ(report.attachments, std::vector<std::wstring>{L"beach.jpg"});
        } else {
            ASSERT_EQ(boxes.messages().size(), 1u);
            EXPECT_EQ(boxes.messages()[0].text.rfind(program::ReportHeading(false, shown), 0), 0u)
                << Utf8(boxes.messages()[0].text);
        }
    }
}

// The list beside a copy of several message files: read only when every line is one and the
// files lie in order, one after another without overlapping, within the copy.
TEST(InputGroupTest, TheListIsReadOnlyWhenItFitsTheCopy) {
    struct Case {
        const char* label;
        std::string list;
        std::vector<InputPart> parts;  // none: not read
    };
    const Case cases[] = {
        {"CR LF lines", "0\t10\tC:\\a.nws\r\n10\t20\tC:\\b.nws\r\n", {{0, 10}, {10, 20}}},
        {"LF lines, no line end at the end", "0\t10\tC:\\a.nws\n15\t15\tC:\\b.nws", {{0, 10}, {15, 15}}},
        {"out of order", "10\t20\tC:\\b.nws\r\n0\t10\tC:\\a.nws\r\n", {}},
        {"overlapping", "0\t11\tC:\\a.nws\r\n10\t20\tC:\\b.nws\r\n", {}},
        {"past the copy's end", "0\t10\tC:\\a.nws\r\n10\t21\tC:\\b.nws\r\n", {}},
        {"a length past any size", "0\t18446744073709551615\tC:\\a.nws\r\n", {}},
        {"not a number", "0\t1O\tC:\\a.nws\r\n", {}},
        {"a tab missing", "0 10\tC:\\a.nws\r\n", {}},
        {"no path", "0\t10\t\r\n", {}},
        {"an empty line", "0\t10\tC:\\a.nws\r\n\r\n", {}},
        {"empty", "", {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        const std::optional<std::vector<program::GroupFile>> group = program::ParseGroupList(row.list, 30);
        ASSERT_EQ(group.has_value(), !row.parts.empty());
        if (!group) continue;
        ASSERT_EQ(group->size(), row.parts.size());
        for (size_t i = 0; i < row.parts.size(); ++i) {
            EXPECT_EQ((*group)[i].part.offset, row.parts[i].offset);
            EXPECT_EQ((*group)[i].part.length, row.parts[i].length);
        }
        EXPECT_EQ((*group)[0].path, L"C:\\a.nws");
    }
    const std::optional<std::vector<program::GroupFile>> utf8 =
        program::ParseGroupList("0\t1\tC:\\news\\\xC3\xBC\xE2\x98\x83.nws\r\n", 1);
    ASSERT_TRUE(utf8);
    EXPECT_EQ((*utf8)[0].path, L"C:\\news\\\u00fc\u2603.nws");
}

// Tolvane's copy of a post's message files one after another (the last line of each without
// its line end) and the list of them beside it: each file is read as a message of its own,
// and the report names the files the parts came in. Without the list, or with one that
// does not fit, the copy is read as one file and the report counts messages.
TEST(FrontEndTest, AJoinedCopyIsReadAsItsFilesAndTheReportNamesThem) {
    namespace message = message::testing;
    const message::Bytes data = message::Pseudorandom(30'000, 3);
    std::vector<std::string> messages = message::YencPost(data, "pic.jpg", 10'000);
    messages.erase(messages.begin() + 1);  // part 2 did not come
    std::string copy;
    std::string list;
    const wchar_t* const files[] = {L"C:\\news\\a.nws", L"C:\\news\\c.nws"};
    for (size_t i = 0; i < messages.size(); ++i) {
        messages[i].pop_back();
        list += std::to_string(copy.size()) + "\t" + std::to_string(messages[i].size()) + "\t" + Utf8(files[i]) + "\r\n";
        copy += messages[i];
    }
    struct Case {
        const char* label;
        std::optional<std::string> list;
        std::wstring cameFrom;
    };
    const Case cases[] = {
        {"the list", list, L"its parts came in: part 1 in a.nws, part 3 in c.nws"},
        {"no list", std::nullopt, L"its parts came in: part 1 in message 1, part 3 in message 1"},
        {"a list that does not fit", "0\t99999999\tC:\\news\\a.nws\r\n",
         L"its parts came in: part 1 in message 1, part 3 in message 1"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        Sandbox sandbox;
        tolvane::testing::WriteBytes(sandbox.input(), copy);
        const std::wstring listPath = sandbox.root() + L"\\input.bin.list";
        if (row.list) tolvane::testing::WriteBytes(listPath, *row.list);
        const ScopedEnv copyVariable(kInputCopyVariable, sandbox.input());
        const ScopedEnv originalVariable(kInputOriginalVariable, files[0]);
        const ScopedEnv groupVariable(kInputGroupVariable, row.list ? listPath : L"");
        WindowRecorder window;
        Passwords passwords;
        InFolder inside(sandbox.out());
        EXPECT_EQ(passwords.Run({L"-min", L"-e", L"-o", sandbox.input()}), program::kExitSomeFailed);
        std::string expected = std::string(data.begin(), data.end());
        std::fill(expected.begin() + 10'000, expected.begin() + 20'000, '\0');
        EXPECT_EQ(sandbox.Inside(), (testing::Tree{{L"pic(missing-parts).jpg", expected}}));
        ASSERT_EQ(window.reports().size(), 1u);
        const report_window::InputReport& report = window.reports()[0];
        EXPECT_EQ(report.input, files[0]);
        bool named = false;
        for (const report_window::ReportedProblem& problem : report.problems) named |= problem.text == row.cameFrom;
        EXPECT_TRUE(named) << Utf8(report_window::ReportText(report));
    }
}

// A wrong password given with -s that passes the check byte (make-password-fixtures.py found
// it): the entry fails its CRC, and the prompt asks once more, saying the password was wrong.
TEST(FrontEndTest, AWrongPasswordPastTheCheckByteAsksAgain) {
    const char* dir = std::getenv("TOLVANE_ENCRYPTED_FIXTURES");
    ASSERT_NE(dir, nullptr) << "TOLVANE_ENCRYPTED_FIXTURES is not set";
    const std::wstring fixtures = testing::WinePathOf(dir);
    const std::string wrong = tolvane::testing::ReadBytes(fixtures + L"\\collide-Copy.wrong");
    Sandbox sandbox;
    MessageRecorder boxes;
    Passwords passwords;
    passwords.prompt.answers = {testing::Typed(L"GoodPw1")};
    InFolder inside(sandbox.out());
    const std::wstring archive = fixtures + L"\\collide-Copy.zip";
    const std::wstring wrongPassword = tolvane::testing::Wide(wrong.substr(0, wrong.find('\n')));
    EXPECT_EQ(passwords.Run({L"-e", L"-s" + wrongPassword, archive}), program::kExitOk);
    ASSERT_EQ(passwords.prompt.asked.size(), 1u);
    EXPECT_EQ(passwords.prompt.asked[0].archive, archive);
    EXPECT_EQ(passwords.prompt.asked[0].entry, L"secret.txt");
    EXPECT_TRUE(passwords.prompt.asked[0].lastWasWrong);
    const std::string secret = tolvane::testing::ReadBytes(fixtures + L"\\password-expected\\secret.txt");
    EXPECT_EQ(sandbox.Inside(), (testing::Tree{{L"secret.txt", secret}}));
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].text, program::ExtractedText(1, archive));
}

}  // namespace
}  // namespace tolvane::archiver
