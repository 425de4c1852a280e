// The test programs' guard against boxes, tested the way it is used: this program runs
// itself in a child mode (the disabled tests below, which ordinary runs leave out), whose
// tests open boxes nobody is there to answer, and reads what the child reported.
#include "tests/support/box_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/handles.h"
#include "common/messages.h"
#include "launch/program_launch.h"
#include "tests/support/gui_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace tolvane::testing {
namespace {

// The child's run, boxes and all, ends well within this even on a busy machine; a box
// that waits for a person would keep it until ctest's limit.
constexpr DWORD kChildBoundMs = 60000;

// A window for the boxes to be shown over, as in the tests of the program's windows.
class PlainWindow {
public:
    PlainWindow()
        : window_(::CreateWindowExW(0, L"STATIC", L"a test's window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300,
                                    200, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr)) {}
    PlainWindow(const PlainWindow&) = delete;
    PlainWindow& operator=(const PlainWindow&) = delete;
    ~PlainWindow() { ::DestroyWindow(window_); }
    HWND hwnd() const { return window_; }

private:
    HWND window_;
};

// --- The child mode: each of these tests fails or passes by what the watcher does. ---

TEST(BoxesInATest, DISABLED_AMessageBoxOnTheTestThread) {
    const PlainWindow window;
    ::MessageBoxW(window.hwnd(), L"Nobody is there to read this.", L"Unexpected box", MB_OK | MB_ICONERROR);
}

// Passes: the box of the test before is that test's failure.
TEST(BoxesInATest, DISABLED_ComesAfterABox) { PumpPending(); }

// Yes and No but no Cancel: a box the system's close command does not end.
TEST(BoxesInATest, DISABLED_AQuestionOnAnotherThread) {
    int answer = 0;
    std::thread asker([&answer] {
        answer = ::MessageBoxW(nullptr, L"Shall the run go on?", L"Question", MB_YESNO | MB_ICONQUESTION);
    });
    asker.join();
    EXPECT_EQ(answer, IDNO) << "the watcher says no to a question it was not meant to see";
}

TEST(BoxesInATest, DISABLED_AMessageThroughTheProgramsSeam) {
    ShowErrorMessage(L"The program C:\\nowhere\\Winzip32.exe was not executed");
}

// The program waits for the archiver without a limit, and the archiver for an answer.
TEST(BoxesInATest, DISABLED_ABoxOfAProgramItStarted) {
    const ScopedEnv box(L"TOLVANE_FAKE_ARCHIVER_BOX", L"The archiver has something to say.");
    const ScopedEnv log(L"TOLVANE_FAKE_ARCHIVER_LOG", L"");
    EXPECT_EQ(LaunchProgramAndWait(SiblingProgram(L"fake_archiver.exe"), L"", {}), 0u);
}

// Passes: the test answers it itself, after the watcher has looked at it twice.
TEST(BoxesInATest, DISABLED_AnExpectedDialogIsLeftToTheTest) {
    const ExpectedDialog expected(L"Expected box");
    std::thread answerer([] {
        HWND box = nullptr;
        ASSERT_TRUE(PumpUntil([&box] {
            box = ::FindWindowW(L"#32770", L"Expected box");
            return box && ::IsWindowVisible(box);
        }));
        const unsigned seenFrom = BoxWatcherRounds() + 2;
        ASSERT_TRUE(PumpUntil([seenFrom] { return BoxWatcherRounds() >= seenFrom; }));
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDRETRY, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(box, IDRETRY)));
    });
    const int answer = ::MessageBoxW(nullptr, L"The test answers this itself.", L"Expected box", MB_RETRYCANCEL);
    answerer.join();
    EXPECT_EQ(answer, IDRETRY);
}

// A box whose owner takes no command: the watcher ends the program instead.
TEST(BoxesThatStayUp, DISABLED_ADialogDeafToItsButtons) {
    const PlainWindow owner;
    const HWND box = ::CreateWindowExW(0, L"#32770", L"Deaf box", WS_POPUP | WS_CAPTION, 60, 60, 260, 120,
                                       owner.hwnd(), nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(box);
    ::CreateWindowExW(0, L"STATIC", L"Nothing closes me.", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20, box, nullptr,
                      ::GetModuleHandleW(nullptr), nullptr);
    ::CreateWindowExW(0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 40, 80, 24, box,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDCANCEL)), ::GetModuleHandleW(nullptr), nullptr);
    // Shown once complete, as a dialog box is.
    ::ShowWindow(box, SW_SHOWNORMAL);
    ::EnableWindow(owner.hwnd(), FALSE);
    // A modal loop that never ends, as a dialog whose procedure ignores its buttons has.
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
}

// --- The parent: runs the child mode and reads its report. ---

struct ChildRun {
    bool ended = false;
    DWORD exitCode = 0;
    std::string output;  // standard output and error together
};

// This program again, with only the tests the filter names, the disabled ones included.
ChildRun RunThisProgram(const std::wstring& filter, const TempDir& dir) {
    ChildRun run;
    const std::wstring outputPath = dir / L"child-output.txt";
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    FileHandle output(::CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output) {
        ADD_FAILURE() << "cannot create " << Utf8(outputPath);
        return run;
    }
    wchar_t self[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self)));
    std::wstring commandLine =
        L"\"" + std::wstring(self, length) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + filter;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
        ADD_FAILURE() << "cannot start this program again: error " << ::GetLastError();
        return run;
    }
    const KernelHandle process(started.hProcess);
    const KernelHandle thread(started.hThread);
    output.reset();
    run.ended = ::WaitForSingleObject(process.get(), kChildBoundMs) == WAIT_OBJECT_0;
    if (!run.ended) ::TerminateProcess(process.get(), 99);
    ::WaitForSingleObject(process.get(), kChildBoundMs);
    ::GetExitCodeProcess(process.get(), &run.exitCode);
    // The child's C runtime writes its lines with "\r\n".
    for (char c : ReadBytes(outputPath))
        if (c != '\r') run.output += c;
    return run;
}

// What GoogleTest printed between a test's start and its end, and how it ended.
struct TestReport {
    bool found = false;
    bool failed = false;
    int failures = 0;  // the failures it printed
    std::string text;
};

TestReport ReportOf(const std::string& output, const std::string& test) {
    TestReport report;
    const std::string start = "[ RUN      ] " + test + "\n";
    const size_t from = output.find(start);
    if (from == std::string::npos) return report;
    const size_t body = from + start.size();
    const size_t failed = output.find("[  FAILED  ] " + test + " (", body);
    const size_t passed = output.find("[       OK ] " + test + " (", body);
    const size_t end = std::min(failed, passed);
    if (end == std::string::npos) return report;
    report.found = true;
    report.failed = end == failed;
    report.text = output.substr(body, end - body);
    constexpr std::string_view kFailure = ": Failure\n";
    for (size_t at = report.text.find(kFailure); at != std::string::npos; at = report.text.find(kFailure, at + 1))
        ++report.failures;
    return report;
}

TEST(BoxWatcher, AnUnexpectedBoxFailsItsTestAtOnceWithItsWordsAndTheRestRunOn) {
    // This program's own watcher leaves the child's boxes to the child's.
    const ExpectedDialog boxes[] = {ExpectedDialog(L"Unexpected box"), ExpectedDialog(L"Question"),
                                    ExpectedDialog(L"fake_archiver"), ExpectedDialog(L"Expected box")};
    const TempDir dir;
    const ChildRun child = RunThisProgram(L"BoxesInATest.*", dir);
    ASSERT_TRUE(child.ended) << "a box waited for a person; the child said:\n" << child.output;
    EXPECT_EQ(child.exitCode, 1u);

    const struct {
        const char* test;
        bool fails;
        std::vector<std::string> words;  // in its report
    } rows[] = {
        {"AMessageBoxOnTheTestThread", true, {"\"Unexpected box\"", "Nobody is there to read this."}},
        {"ComesAfterABox", false, {}},
        {"AQuestionOnAnotherThread", true, {"\"Question\"", "Shall the run go on?"}},
        {"AMessageThroughTheProgramsSeam", true,
         {"\"Error\"", "The program C:\\nowhere\\Winzip32.exe was not executed"}},
        {"ABoxOfAProgramItStarted", true, {"\"fake_archiver\"", "The archiver has something to say."}},
        {"AnExpectedDialogIsLeftToTheTest", false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.test);
        const TestReport report = ReportOf(child.output, std::string("BoxesInATest.DISABLED_") + row.test);
        ASSERT_TRUE(report.found) << child.output;
        EXPECT_EQ(report.failed, row.fails) << report.text;
        for (const std::string& word : row.words) EXPECT_NE(report.text.find(word), std::string::npos) << report.text;
        // Only the box fails it: the code that showed the box went on with the answer given.
        EXPECT_EQ(report.failures, row.fails ? 1 : 0) << report.text;
    }
}

TEST(BoxWatcher, ABoxThatTakesNoAnswerEndsItsProgramWithItsWords) {
    const ExpectedDialog box(L"Deaf box");
    const TempDir dir;
    const ChildRun child = RunThisProgram(L"BoxesThatStayUp.*", dir);
    ASSERT_TRUE(child.ended) << "a box waited for a person; the child said:\n" << child.output;
    EXPECT_EQ(child.exitCode, 3u);
    for (const char* words : {"\"Deaf box\": Nothing closes me.", "The box \"Deaf box\" is still up"})
        EXPECT_NE(child.output.find(words), std::string::npos) << child.output;
}

}  // namespace
}  // namespace tolvane::testing
