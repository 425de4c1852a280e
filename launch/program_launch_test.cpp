/*
 * Checks the command-line and environment builders as plain string functions, and the launch
 * functions by really starting a fake archiver that logs how it was started. A launch test starts
 * the program, lets it end, and then compares the logged command line, folder, show code and
 * variables with what was asked for. The log is read only after the child has ended, since a line
 * still to be written would make the counts wrong. Messages of failed starts are read back from a
 * recorder. The current folder and the environment belong to the whole process, so tests change
 * them through scoped objects.
 */
#include "launch/program_launch.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "common/input_origin.h"
#include "common/paths.h"
#include "tests/support/fake_archiver_log.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

using testing::FakeArchiverLog;
using testing::FakeArchiverRun;
using testing::ScopedEnv;
using testing::TempDir;

// A child waits on nothing but its own start; this only guards against a hung test.
constexpr DWORD kChildBound = 60'000;

// Changes the current folder of the whole process and puts the old one back on leaving the scope.
// Declare it after the TempDir it enters: it is then destroyed first, and Windows does not remove
// a folder that is still a process's current one.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::wstring& dir) {
        wchar_t old[MAX_PATH * 4];
        // On success the call returns the length without the terminating zero, which is just the
        // count assign needs.
        old_.assign(old, ::GetCurrentDirectoryW(static_cast<DWORD>(std::size(old)), old));
        ::SetCurrentDirectoryW(dir.c_str());
    }
    ~ScopedCurrentDir() { ::SetCurrentDirectoryW(old_.c_str()); }

private:
    std::wstring old_;
};

// Compares without regard to case, as Windows file names do; -1 tells the system that the strings
// end at their zero. It does not resolve short names or relative parts.
bool SamePath(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The last argument makes the copy fail if the target already exists. ASSERT_TRUE leaves only this
// function, so the calling test goes on after a failed copy, with the failure recorded.
void CopyFakeArchiver(const std::wstring& to) {
    ASSERT_TRUE(::CopyFileW(testing::SiblingProgram(L"fake_archiver.exe").c_str(), to.c_str(), TRUE));
}

// The files are created first because quoting depends on what exists on disk at the time of the
// call. So "two words" goes in bare and the started program would see two arguments, while the
// existing file under "My Files" is quoted and stays one. A separating blank is added only when
// the line already holds something, hence no leading blank without a program.
TEST(BuildCommandLine, QuotesWhatExistsAndLeavesTheRestBare) {
    TempDir dir;
    testing::MakeDir(dir / L"My Files");
    testing::MakeDir(dir / L"My Folder");
    const std::wstring file = dir / L"My Files\\a.uue";
    testing::WriteBytes(file, "begin 644 x\r\n");
    const std::wstring folder = dir / L"My Folder";
    const std::wstring missing = dir / L"No Such\\thing.txt";

    struct Case {
        const char* what;
        std::wstring program;
        std::vector<std::wstring> arguments;
        std::wstring expected;
    } cases[] = {
        {"the archive tool example", L"C:\\Tools\\arc.exe", {L"-x", file, L""},
         L"\"C:\\Tools\\arc.exe\" -x \"" + file + L"\""},
        {"a folder is quoted too", L"p.exe", {folder}, L"\"p.exe\" \"" + folder + L"\""},
        {"blanks naming nothing go in bare", L"p.exe", {L"two words", missing}, L"\"p.exe\" two words " + missing},
        {"empty arguments add nothing anywhere", L"p.exe", {L"", L"-a", L"", L"", L"-b", L""}, L"\"p.exe\" -a -b"},
        {"no program: no blank before the first piece", L"", {L"", L"-min", L"-e"}, L"-min -e"},
        {"no program, a file first", L"", {file, L"-o"}, L"\"" + file + L"\" -o"},
        {"the program is quoted as given, found or not", L"no such program", {}, L"\"no such program\""},
        {"nothing at all", L"", {L""}, L""},
        {"switches stay bare", L"a.exe", {L"-min", L"-e", L"-o", file},
         L"\"a.exe\" -min -e -o \"" + file + L"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BuildCommandLine(c.program, c.arguments), c.expected);
    }
}

TEST(BuildCommandLine, RelativeNamesAreTestedAgainstTheCallersFolder) {
    TempDir here;
    TempDir elsewhere;
    testing::WriteBytes(here / L"near file.txt", "x");
    testing::WriteBytes(elsewhere / L"far file.txt", "x");
    ScopedCurrentDir cwd(here.path());

    // Both names contain a blank and both files exist, but only the first lies in the current
    // folder. The other is looked for there, not found, and left bare.
    EXPECT_EQ(BuildCommandLine(L"p", {L"near file.txt", L"far file.txt"}), L"\"p\" \"near file.txt\" far file.txt");
}

class LaunchTest : public ::testing::Test {
protected:
    TempDir dir_;
    // Built from dir_, so it must stay declared after it: members are constructed in the order of
    // declaration and destroyed in reverse.
    FakeArchiverLog log_{dir_ / L"archiver.log"};
    ScopedEnv exitCode_{L"TOLVANE_FAKE_ARCHIVER_EXIT", L""};
    testing::MessageRecorder messages_;
    const std::wstring archiver_ = testing::SiblingProgram(L"fake_archiver.exe");

    // Uses EXPECT_EQ because the ASSERT macros cannot be used in a function that returns a value.
    // With no run logged it returns an empty record, so the caller's comparisons fail instead of
    // reading past the end of the vector.
    FakeArchiverRun OnlyRun() {
        const std::vector<FakeArchiverRun> runs = log_.runs();
        EXPECT_EQ(runs.size(), 1u);
        return runs.empty() ? FakeArchiverRun{} : runs.front();
    }
};

TEST_F(LaunchTest, WaitsAndStartsMinimisedInTheWorkingFolderWithTheBuiltCommandLine) {
    testing::MakeDir(dir_ / L"work dir");
    testing::MakeDir(dir_ / L"in put");
    const std::wstring input = dir_ / L"in put\\photo album.uue";
    testing::WriteBytes(input, "begin 644 x\r\n");
    const std::vector<std::wstring> arguments = {L"-min", L"-e", L"-o", input};

    EXPECT_EQ(LaunchProgramAndWait(archiver_, dir_ / L"work dir", arguments), 0u);

    const FakeArchiverRun run = OnlyRun();
    // The raw line is compared first, then the arguments as split: the input path contains blanks
    // and must still arrive as one argument, thanks to its quotes.
    EXPECT_EQ(run.commandLine, BuildCommandLine(archiver_, arguments));
    EXPECT_EQ(run.Arguments(), (std::vector<std::wstring>{archiver_, L"-min", L"-e", L"-o", input}));
    EXPECT_TRUE(SamePath(run.workDir, dir_ / L"work dir")) << testing::Utf8(run.workDir);
    EXPECT_TRUE(run.flags & STARTF_USESHOWWINDOW);
    EXPECT_EQ(run.show, SW_SHOWMINNOACTIVE);
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(LaunchTest, GivesBackTheExitCode) {
    // None of these codes equals kProgramNotStarted (0xFFFFFFFF), so each result can only come
    // from a child that ran. The log gathers all the rounds, hence six runs at the end.
    for (DWORD code : {0u, 1u, 3u, 255u, 1000u, 0x7fffffffu}) {
        SCOPED_TRACE(code);
        ScopedEnv exit(L"TOLVANE_FAKE_ARCHIVER_EXIT", std::to_wstring(code));
        EXPECT_EQ(LaunchProgramAndWait(archiver_, L"", {}), code);
    }
    EXPECT_EQ(log_.runs().size(), 6u);
}

// Variables for the started program only: it gets them on top of the caller's environment
// (whose variables, the fake archiver's log among them, it still has), and the caller's
// own environment is left as it was.
TEST_F(LaunchTest, ExtraVariablesGoToTheStartedProgramOnly) {
    // The variable is set in the caller first, so that the extra one has to replace an existing
    // entry; the second variable is added without a counterpart.
    const ScopedEnv before(kInputCopyVariable, L"the caller's own");
    EXPECT_EQ(LaunchProgramAndWait(archiver_, L"", {}, {}, {{kInputCopyVariable, L"C:\\Temp\\EXT1.uue"},
                                                            {kInputOriginalVariable, L"D:\\news\\a b.nws"}}),
              0u);
    const FakeArchiverRun run = OnlyRun();
    EXPECT_EQ(run.inputCopy, L"C:\\Temp\\EXT1.uue");
    EXPECT_EQ(run.inputOriginal, L"D:\\news\\a b.nws");
    EXPECT_EQ(ScopedEnv::Get(kInputCopyVariable), L"the caller's own");
    EXPECT_FALSE(ScopedEnv::Get(kInputOriginalVariable));
}

// An environment block of these strings.
std::wstring Block(std::initializer_list<const wchar_t*> entries) {
    std::wstring block;
    for (const wchar_t* entry : entries) block.append(entry).push_back(L'\0');
    // This second zero in a row ends the block. The strings are compared at full length, embedded
    // zeros included, so a missing or doubled terminator fails the test.
    block.push_back(L'\0');
    return block;
}

// Names are compared without case: tolvane_input_copy drops the entry in capitals and appears in
// the caller's new spelling, and Beta lands between ALPHA and Path. In "Z=a = b" the name ends at
// the first "=", giving Z, which sorts before zeta because it is its beginning. "=C:" stays first,
// its leading "=" being part of the name.
TEST(EnvironmentBlockWith, SetsTheVariablesAndKeepsTheBlockSortedByName) {
    const std::wstring caller =
        Block({L"=C:=C:\\work", L"ALPHA=1", L"Path=C:\\bin", L"TOLVANE_INPUT_COPY=old", L"zeta=z"});
    struct Case {
        const char* what;
        ExtraEnvironment extra;
        std::wstring expected;
    } cases[] = {
        {"nothing to add", {}, caller},
        {"one replaced whatever its case, one added in its place by name",
         {{L"tolvane_input_copy", L"new"}, {L"Beta", L"2"}},
         Block({L"=C:=C:\\work", L"ALPHA=1", L"Beta=2", L"Path=C:\\bin", L"tolvane_input_copy=new", L"zeta=z"})},
        {"a value with = and blanks; a name that starts another", {{L"Z", L"a = b"}},
         Block({L"=C:=C:\\work", L"ALPHA=1", L"Path=C:\\bin", L"TOLVANE_INPUT_COPY=old", L"Z=a = b", L"zeta=z"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EnvironmentBlockWith(caller.c_str(), c.extra), c.expected);
    }
}

TEST_F(LaunchTest, EmptyWorkingFolderMeansTheCallersFolder) {
    ScopedCurrentDir cwd(dir_.path());
    LaunchProgramAndWait(archiver_, L"", {L"-x"});
    EXPECT_TRUE(SamePath(OnlyRun().workDir, dir_.path())) << testing::Utf8(OnlyRun().workDir);
}

TEST_F(LaunchTest, LaunchProgramReturnsTheProcessWithTheShowCodeGiven) {
    // LaunchProgram returns without waiting for the end, so the test waits on the handle before it
    // reads the log. The time limit turns a hung child into a failure.
    KernelHandle process = LaunchProgram(archiver_, dir_.path(), {L"-a"}, SW_SHOWNORMAL);
    ASSERT_TRUE(process);
    ASSERT_EQ(::WaitForSingleObject(process.get(), kChildBound), WAIT_OBJECT_0);
    const FakeArchiverRun run = OnlyRun();
    EXPECT_TRUE(run.flags & STARTF_USESHOWWINDOW);
    EXPECT_EQ(run.show, SW_SHOWNORMAL);
}

TEST_F(LaunchTest, ProgramPathWithBlanksRuns) {
    testing::MakeDir(dir_ / L"My Tools");
    const std::wstring program = dir_ / L"My Tools\\arc tool.exe";
    CopyFakeArchiver(program);

    EXPECT_EQ(LaunchProgramAndWait(program, L"", {L"-e"}), 0u);
    EXPECT_EQ(OnlyRun().Arguments(), (std::vector<std::wstring>{program, L"-e"}));
}

// With an empty program CreateProcessW gets no file name and takes the first piece of the command
// line. The archiver's path exists, so BuildCommandLine quotes it, and it is read as one name even
// if it contains blanks.
TEST_F(LaunchTest, EmptyProgramTakesTheProgramFromTheCommandLine) {
    EXPECT_EQ(LaunchProgramAndWait(L"", L"", {archiver_, L"-e"}), 0u);
    EXPECT_EQ(OnlyRun().Arguments(), (std::vector<std::wstring>{archiver_, L"-e"}));
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(LaunchTest, BareNameIsFoundAlongTheSearchPathAndQuotedAsGiven) {
    testing::MakeDir(dir_ / L"bin");
    CopyFakeArchiver(dir_ / L"bin\\tolvane-fake-on-path.exe");
    ScopedEnv path(L"PATH", dir_ / L"bin" + L";" + ScopedEnv::Get(L"PATH").value_or(L""));

    // The file to run is looked up along PATH, but the command line keeps the bare name as given,
    // so the logged line does not show the full path.
    EXPECT_EQ(LaunchProgramAndWait(L"tolvane-fake-on-path.exe", L"", {L"-e"}), 0u);
    EXPECT_EQ(OnlyRun().commandLine, L"\"tolvane-fake-on-path.exe\" -e");
}

TEST_F(LaunchTest, ProgramNotFoundIsReportedOnceAndNothingRuns) {
    const std::wstring cases[] = {
        dir_ / L"nowhere\\nothing.exe",
        L"tolvane-no-such-program.exe",
        dir_.path(),  // a folder is no program
    };
    for (const std::wstring& program : cases) {
        SCOPED_TRACE(testing::Utf8(program));
        // A new recorder for each program, so that one message is expected every time, not a
        // growing total.
        testing::MessageRecorder messages;
        // The archiver's path as an argument must not be run in place of the missing program; the
        // file name handed to the system is not empty, so the command line is not searched for
        // one.
        EXPECT_EQ(LaunchProgramAndWait(program, L"", {L"-e", archiver_}), kProgramNotStarted);
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
        EXPECT_EQ(messages.messages()[0].caption, L"Error");
        EXPECT_EQ(messages.messages()[0].text, L"The program " + program + L" was not executed");
        EXPECT_FALSE(LaunchProgram(program, L"", {}, SW_SHOWNORMAL));
    }
    EXPECT_TRUE(log_.runs().empty());
}

TEST_F(LaunchTest, FailureHookRunsOnceJustBeforeTheMessageAndOnlyOnFailure) {
    struct Case {
        const char* what;
        std::wstring program;
        int hookRuns;
    } cases[] = {
        {"a program that starts", archiver_, 0},
        {"a program that cannot start", dir_ / L"nowhere\\nothing.exe", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::MessageRecorder messages;
        std::vector<size_t> messagesAtHook;
        LaunchProgramAndWait(c.program, L"", {L"-e"}, [&] { messagesAtHook.push_back(messages.messages().size()); });
        // The hook notes how many messages were up when it ran. A failed start must give exactly
        // one entry of 0: called once, before the message. A good start must give an empty list.
        EXPECT_EQ(messagesAtHook, std::vector<size_t>(c.hookRuns, 0));
        EXPECT_EQ(messages.messages().size(), static_cast<size_t>(c.hookRuns));
    }
    EXPECT_EQ(log_.runs().size(), 1u);
}

// The program's file open in another program that shares it with nobody, as a virus
// scanner has a file just written; let go of after holdMs, or never.
class HeldFile {
public:
    // Share mode 0 refuses every other open while the handle lives, so starting the program fails
    // with a sharing violation, one of the errors that earn a second try.
    HeldFile(const std::wstring& path, std::optional<DWORD> holdMs)
        : file_(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
        if (holdMs)
            letGo_ = std::thread([this, holdMs] {
                // The scanner's own pace: it lets go when it is done, not on any event of ours.
                ::Sleep(*holdMs);
                file_.reset();
            });
    }
    // The thread holds a pointer to this object, so the object must stay where it is; deleting the
    // copy operations rules out moving as well.
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile() {
        // Joining here, before the members are destroyed, keeps file_ alive until the thread has
        // reset it. Destroying a thread that is still joinable would also end the test program.
        if (letGo_.joinable()) letGo_.join();
    }
    bool held() const { return file_.valid(); }

private:
    FileHandle file_;
    std::thread letGo_;
};

// With a pause of 500 ms the file is let go after 100 ms: the first try is refused and the second,
// at 500 ms or later, succeeds. Without a hold time the handle lives until the block ends, so both
// tries fail and only one message follows.
TEST_F(LaunchTest, AProgramFileHeldByAnotherProgramIsTriedOnceMoreAfterAPause) {
    const std::wstring program = dir_ / L"just written.exe";
    CopyFakeArchiver(program);
    struct Case {
        const char* what;
        std::optional<DWORD> holdMs;
        size_t runs, messages;
    } cases[] = {
        // The first try comes at once and is refused; the second comes after the pause.
        {"let go of within the pause: started on the second try", kStartRetryPauseMs / 5, 1, 0},
        {"held throughout: refused twice, one message as ever", std::nullopt, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::MessageRecorder messages;
        // The log is shared by both cases, so each counts only the runs it added.
        const size_t runsBefore = log_.runs().size();
        {
            const HeldFile scanner(program, c.holdMs);
            ASSERT_TRUE(scanner.held());
            const DWORD exitCode = LaunchProgramAndWait(program, L"", {L"-e"});
            EXPECT_EQ(exitCode, c.runs ? 0u : kProgramNotStarted);
        }
        EXPECT_EQ(log_.runs().size() - runsBefore, c.runs);
        EXPECT_EQ(messages.texts(), std::vector<std::wstring>(c.messages, L"The program " + program + L" was not executed"));
    }
}

TEST(SearchProgramPath, FindsAlongThePathOrGivesTheNameBack) {
    TempDir dir;
    testing::MakeDir(dir / L"bin");
    // An empty file will do, since the search only looks for its name and never runs it.
    testing::WriteBytes(dir / L"bin\\tolvane-search-me.exe", "");
    ScopedEnv path(L"PATH", dir / L"bin" + L";" + ScopedEnv::Get(L"PATH").value_or(L""));

    EXPECT_TRUE(SamePath(SearchProgramPath(L"tolvane-search-me.exe"), dir / L"bin\\tolvane-search-me.exe"));
    EXPECT_EQ(SearchProgramPath(L"tolvane-not-anywhere.exe"), L"tolvane-not-anywhere.exe");
    // An empty name is not searched for at all and comes back as it is.
    EXPECT_EQ(SearchProgramPath(L""), L"");
}

TEST(SearchProgramPath, AnswerLongerThanTheFirstBufferIsAskedForAgain) {
    TempDir dir;
    std::wstring folder = dir.path();
    // Each round adds a folder name of 60 characters until the path has at least 400, well over
    // the MAX_PATH (260) of the first buffer. The first call then reports the room needed, and the
    // second, with a buffer of that size, gets the path.
    while (folder.size() < 400) {
        folder = JoinPath(folder, std::wstring(60, L'd'));
        testing::MakeDir(folder);
    }
    const std::wstring file = JoinPath(folder, L"tolvane-deep.exe");
    testing::WriteBytes(file, "");
    ScopedEnv path(L"PATH", folder + L";" + ScopedEnv::Get(L"PATH").value_or(L""));

    EXPECT_TRUE(SamePath(SearchProgramPath(L"tolvane-deep.exe"), file)) << testing::Utf8(SearchProgramPath(L"tolvane-deep.exe"));
}

}  // namespace
}  // namespace tolvane
