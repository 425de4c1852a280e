// A password on the command line reaches no report: the program is run as a child with
// -sHUNTER2secret for every way its front end can fail (a wrong command line, an input it
// cannot use, entries that fail), once for each reporter: the message box (read from the
// screen and closed), the report window (this test's own, in this process) and standard
// error. Neither the password nor a piece of it may appear in any of them, nor in the log
// the window and the box write to, which lives in a profile folder of the test's own.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>

#include "archiver/report_window/report_log.h"
#include "archiver/report_window/report_window.h"
#include "archiver/tests/child_program.h"
#include "archiver/tests/report_channel.h"
#include "archiver/tests/sandbox.h"
#include "archiver/tests/zip_builder.h"
#include "tests/support/box_watcher.h"
#include "tests/support/gui_support.h"
#include "tests/support/scoped_env.h"

namespace tolvane::archiver {
namespace {

using tolvane::testing::ScopedEnv;
using tolvane::testing::TempDir;
using tolvane::testing::Utf8;

// The password, and the two pieces it comes apart into when it is given with a blank
// in it and without quotes.
const std::wstring kPassword = L"HUNTER2secret";
const std::vector<std::string> kForbidden = {"HUNTER2", "secret"};

// The text's forbidden pieces, if any.
std::string Leaks(const std::string& text) {
    std::string found;
    for (const std::string& piece : kForbidden)
        if (text.find(piece) != std::string::npos) found += piece + " ";
    return found;
}

enum class Reporter { Box, Window, StandardError };

struct ReporterCase {
    const char* name;
    Reporter kind;
    const wchar_t* switches;  // the ones that choose it
};

const ReporterCase kReporters[] = {
    {"message box", Reporter::Box, L""},
    {"report window", Reporter::Window, L"-min"},
    {"standard error", Reporter::StandardError, L"-q"},
};

// The message boxes a process shows, read (caption and text) and answered with OK as
// they come up.
class BoxesOf {
public:
    void Answer(DWORD processId) {
        processId_ = processId;
        ::EnumWindows(Visit, reinterpret_cast<LPARAM>(this));
    }
    const std::vector<std::wstring>& texts() const { return texts_; }

private:
    static BOOL CALLBACK Visit(HWND window, LPARAM self) {
        auto& boxes = *reinterpret_cast<BoxesOf*>(self);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        wchar_t className[16] = {};
        ::GetClassNameW(window, className, static_cast<int>(std::size(className)));
        if (owner != boxes.processId_ || std::wstring(className) != L"#32770" || !::IsWindowVisible(window) ||
            !boxes.answered_.insert(window).second)
            return TRUE;
        // A message box's text is its static control of id 0xFFFF, on Windows and in Wine.
        boxes.texts_.push_back(tolvane::testing::WindowText(window) + L"\n" +
                               tolvane::testing::WindowText(::GetDlgItem(window, 0xFFFF)));
        ::PostMessageW(window, WM_COMMAND, IDOK, 0);
        return TRUE;
    }

    DWORD processId_ = 0;
    std::set<HWND> answered_;
    std::vector<std::wstring> texts_;
};

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

TEST(PasswordLeakTest, NoReportAndNoLogHoldsThePassword) {
    testing::OwnChannel channel;
    TempDir profile;
    const ScopedEnv localAppData(L"LOCALAPPDATA", profile.path());
    testing::Sandbox sandbox;
    // Entries that fail: a name that climbs out, and an encrypted one whose encryption
    // header is cut short (-s's password is tried on it, and nobody is asked).
    const std::wstring problems = sandbox.root() + L"\\problems.zip";
    tolvane::testing::WriteBytes(problems, testing::BuildZip({{.name = "good.txt", .data = "fine"},
                                                              {.name = "../escape.txt", .data = "evil"},
                                                              {.name = "locked.txt", .data = "12345", .method = 0,
                                                               .flags = 1}}));
    const std::wstring plain = sandbox.root() + L"\\plain.txt";
    tolvane::testing::WriteBytes(plain, "no archive and no attachment\r\n");
    const std::wstring missing = sandbox.root() + L"\\missing.zip";
    const std::wstring s = L"-s" + kPassword;
    struct FailureCase {
        const char* label;
        std::wstring arguments;
        DWORD exitCode;
    };
    const FailureCase failures[] = {
        {"an unknown switch", L"-e -o -x " + s + L" " + Quoted(problems), 3},
        {"no -e", L"-o " + s + L" " + Quoted(problems), 3},
        {"no input", L"-e " + s, 3},
        {"two inputs", L"-e " + s + L" " + Quoted(problems) + L" " + Quoted(plain), 3},
        {"an empty input name", L"-e " + s + L" \"\"", 3},
        {"the password after a blank", L"-e -s " + kPassword + L" " + Quoted(problems), 3},
        {"a password with a blank, not quoted", L"-e -o -sHUNTER2 secret " + Quoted(problems), 3},
        {"an input that is no archive", L"-e -o " + s + L" " + Quoted(plain), 2},
        {"an input that is not there", L"-e -o " + s + L" " + Quoted(missing), 2},
        {"entries that fail", L"-e -o " + s + L" " + Quoted(problems), 1},
    };
    report_window::ReportWindow window;
    ASSERT_TRUE(window.hwnd());
    // The box reporter's boxes are this test's to read and answer.
    const tolvane::testing::ExpectedDialog errorBoxes(L"Error");
    size_t windowRows = 0;
    for (const ReporterCase& reporter : kReporters) {
        for (const FailureCase& failure : failures) {
            SCOPED_TRACE(std::string(reporter.name) + ", " + failure.label);
            BoxesOf boxes;
            const testing::ChildResult run =
                testing::RunUnpack(std::wstring(reporter.switches) + L" " + failure.arguments, sandbox.out(),
                                   [&boxes](DWORD processId) {
                                       tolvane::testing::PumpPending();
                                       boxes.Answer(processId);
                                   });
            EXPECT_EQ(run.exitCode, failure.exitCode) << run.out << run.err;
            std::string shown = run.out + run.err;
            for (const std::wstring& box : boxes.texts()) shown += Utf8(box) + "\n";
            const size_t newRows = window.rows().size() - windowRows;
            for (size_t i = windowRows; i < window.rows().size(); ++i)
                shown += Utf8(report_window::ReportText(window.rows()[i]));
            windowRows = window.rows().size();
            // Each reporter says something, and only where it should.
            EXPECT_EQ(boxes.texts().size(), reporter.kind == Reporter::Box ? 1u : 0u);
            EXPECT_EQ(newRows, reporter.kind == Reporter::Window ? 1u : 0u);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err.empty(), reporter.kind != Reporter::StandardError) << run.err;
            EXPECT_EQ(Leaks(shown), "") << shown;
        }
    }
    const std::string log = tolvane::testing::ReadBytes(report_window::ReportLogPath());
    EXPECT_NE(log.find("escape.txt"), std::string::npos) << "the log holds the reports";
    EXPECT_EQ(Leaks(log), "") << log;
}

}  // namespace
}  // namespace tolvane::archiver
