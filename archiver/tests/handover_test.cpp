// The hand-over from unattended archivers to the report window, with the real program:
// many archivers reporting at once, the window closed while reports arrive, a report
// larger than one message. Each test has a channel of its own (TOLVANE_REPORT_CHANNEL),
// so its windows are apart from any other; the windows it leaves are closed at its end.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <set>

#include "archiver/report_window/report_parts.h"
#include "archiver/report_window/report_window.h"
#include "archiver/tests/report_channel.h"
#include "archiver/tests/sandbox.h"
#include "archiver/tests/zip_builder.h"
#include "common/handles.h"
#include "common/input_origin.h"
#include "common/window_hook.h"
#include "launch/program_launch.h"
#include "tests/support/gui_support.h"
#include "tests/support/scoped_env.h"

namespace tolvane::archiver {
namespace {

using testing::Button;
using testing::kBoundMs;
using testing::OwnChannel;
using testing::ReportWindows;
using tolvane::testing::PumpUntil;
using tolvane::testing::TempDir;
using tolvane::testing::Utf8;

// Archivers started as Tolvane starts them, all at once, each on one input.
class Archivers {
public:
    Archivers(const std::vector<std::wstring>& inputs, const std::wstring& folder) {
        for (const std::wstring& input : inputs) {
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            std::wstring commandLine =
                L"\"" + tolvane::testing::SiblingProgram(L"tolvane_archiver.exe") + L"\" -min -e -o \"" + input + L"\"";
            PROCESS_INFORMATION started{};
            if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                                  &startup, &started)) {
                ADD_FAILURE() << "cannot start tolvane_archiver.exe: " << ::GetLastError();
                continue;
            }
            KernelHandle thread(started.hThread);
            processes_.emplace_back(started.hProcess);
        }
    }
    bool AllEnded() const {
        for (const KernelHandle& process : processes_)
            if (::WaitForSingleObject(process.get(), 0) != WAIT_OBJECT_0) return false;
        return true;
    }
    std::vector<DWORD> ExitCodes() const {
        std::vector<DWORD> codes;
        for (const KernelHandle& process : processes_) {
            DWORD code = 0xDEADBEEF;
            ::GetExitCodeProcess(process.get(), &code);
            codes.push_back(code);
        }
        return codes;
    }

private:
    std::vector<KernelHandle> processes_;
};

// count inputs that are no zip archive and no message, named bad00.zip and on.
std::vector<std::wstring> NotZipInputs(const TempDir& dir, int count) {
    std::vector<std::wstring> inputs;
    for (int i = 0; i < count; ++i) {
        inputs.push_back(dir / (L"bad" + std::wstring(i < 10 ? L"0" : L"") + std::to_wstring(i) + L".zip"));
        tolvane::testing::WriteBytes(inputs.back(), "no archive, no message " + std::to_string(i));
    }
    return inputs;
}

// The window's rows as "Copy all" puts them on the clipboard: each row's first line is
// its time, two spaces and its input. How many rows name each input.
std::map<std::wstring, int> RowsByInput(HWND window) {
    HWND copyAll = Button(window, L"Copy &all");
    EXPECT_TRUE(copyAll);
    std::map<std::wstring, int> rows;
    for (const std::wstring& line : tolvane::testing::LinesCopiedBy(copyAll, kBoundMs)) {
        if (line[0] == L' ') continue;
        const size_t gap = line.find(L"  ");
        if (gap != std::wstring::npos) ++rows[line.substr(gap + 2)];
    }
    int total = 0;
    for (const auto& [input, count] : rows) total += count;
    HWND list = ::FindWindowExW(window, nullptr, L"SysListView32", nullptr);
    EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), total) << "rows in the list and on the clipboard";
    return rows;
}

TEST(HandOverTest, ADozenArchiversAtOnceStartOneWindowAndEachReportIsInItOnce) {
    OwnChannel channel;
    TempDir dir;
    tolvane::testing::MakeDir(dir / L"out");
    const std::vector<std::wstring> inputs = NotZipInputs(dir, 12);
    ASSERT_TRUE(ReportWindows().empty());

    const Archivers archivers(inputs, dir / L"out");
    ASSERT_TRUE(PumpUntil([&] { return archivers.AllEnded(); }, kBoundMs));
    for (DWORD code : archivers.ExitCodes()) EXPECT_EQ(code, 2u);

    const std::vector<HWND> windows = ReportWindows();
    ASSERT_EQ(windows.size(), 1u);
    const std::map<std::wstring, int> rows = RowsByInput(windows[0]);
    EXPECT_EQ(rows.size(), inputs.size());
    for (const std::wstring& input : inputs) {
        const auto row = rows.find(input);
        EXPECT_TRUE(row != rows.end() && row->second == 1) << Utf8(input);
    }
}

// Closes the window from inside its own handling of the report that brings it to
// `after` rows: the reports still on their way then meet a window that is gone.
struct CloseAfterRows {
    const report_window::ReportWindow* window;
    size_t after;

    static LRESULT Procedure(void* owner, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        const auto* self = static_cast<CloseAfterRows*>(owner);
        const LRESULT result = WindowHook::CallPrevious(hwnd, message, wparam, lparam);
        if (message == WM_COPYDATA && self->window->rows().size() == self->after) ::DestroyWindow(hwnd);
        return result;
    }
};

// The first window is this test's own; it closes when three rows are in, while the other
// archivers are still reporting. They start a new window, and every report is in exactly
// one of the two.
TEST(HandOverTest, TheWindowClosedWhileReportsArriveLosesNone) {
    OwnChannel channel;
    TempDir dir;
    tolvane::testing::MakeDir(dir / L"out");
    const std::vector<std::wstring> inputs = NotZipInputs(dir, 12);
    report_window::ReportWindow first;
    ASSERT_TRUE(first.hwnd());
    CloseAfterRows closer{&first, 3};
    WindowHook hook;
    ASSERT_TRUE(hook.Install(first.hwnd(), CloseAfterRows::Procedure, &closer));

    const Archivers archivers(inputs, dir / L"out");
    ASSERT_TRUE(PumpUntil([&] { return archivers.AllEnded(); }, kBoundMs));
    for (DWORD code : archivers.ExitCodes()) EXPECT_EQ(code, 2u);
    ASSERT_FALSE(first.hwnd());
    ASSERT_EQ(first.rows().size(), 3u);

    std::map<std::wstring, int> rows;
    for (const report_window::InputReport& row : first.rows()) ++rows[row.input];
    const std::vector<HWND> windows = ReportWindows();
    ASSERT_EQ(windows.size(), 1u);
    for (const auto& [input, count] : RowsByInput(windows[0])) rows[input] += count;
    EXPECT_EQ(rows.size(), inputs.size());
    for (const std::wstring& input : inputs) {
        const auto row = rows.find(input);
        EXPECT_TRUE(row != rows.end() && row->second == 1) << Utf8(input);
    }
}

// Three thousand entries whose names Windows refuses: a report of about half a megabyte,
// many WM_COPYDATA messages, every line in the row.
TEST(HandOverTest, AReportOfManyMessagesArrivesWhole) {
    OwnChannel channel;
    TempDir dir;
    tolvane::testing::MakeDir(dir / L"out");
    std::vector<testing::TestEntry> entries;
    for (int i = 0; i < 3000; ++i) entries.push_back({.name = "refused" + std::to_string(i) + "?.txt", .data = "x"});
    tolvane::testing::WriteBytes(dir / L"big.zip", testing::BuildZip(entries));
    report_window::ReportWindow window;
    ASSERT_TRUE(window.hwnd());

    const Archivers archiver({dir / L"big.zip"}, dir / L"out");
    ASSERT_TRUE(PumpUntil([&] { return archiver.AllEnded(); }, kBoundMs));
    EXPECT_EQ(archiver.ExitCodes(), std::vector<DWORD>{1u});
    ASSERT_EQ(window.rows().size(), 1u);
    const report_window::InputReport& row = window.rows()[0];
    EXPECT_EQ(row.input, dir / L"big.zip");
    EXPECT_EQ(row.targetFolder, dir / L"out");
    ASSERT_EQ(row.problems.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(row.problems[i].entry, tolvane::testing::Wide(entries[i].name));
    EXPECT_GT(report_window::ReportText(row).size() * sizeof(wchar_t), 4 * 64 * 1024u);
    EXPECT_TRUE(ReportWindows().size() == 1 && ReportWindows()[0] == window.hwnd());
}

// Tolvane hands the archiver a temporary copy of a news message and names the message in
// the archiver's environment (launch/'s extra variables): the row's Input column and the
// log name the message, with the copy's name beside it.
TEST(HandOverTest, ATemporaryCopyIsReportedAsTheMessageItWasMadeFrom) {
    OwnChannel channel;
    TempDir dir;
    const tolvane::testing::ScopedEnv localAppData(L"LOCALAPPDATA", dir / L"profile");
    tolvane::testing::MakeDir(dir / L"profile");
    tolvane::testing::MakeDir(dir / L"out");
    tolvane::testing::MakeDir(dir / L"news");
    const std::string message = "Subject: holiday\r\n\r\nbegin 644 beach.jpg\r\n#86)C\r\n";  // no end line
    const std::wstring original = dir / L"news\\holiday photos.nws";
    const std::wstring copy = dir / L"EXT1A2B.uue";
    tolvane::testing::WriteBytes(original, message);
    tolvane::testing::WriteBytes(copy, message);
    report_window::ReportWindow window;
    ASSERT_TRUE(window.hwnd());

    const KernelHandle archiver = LaunchProgram(tolvane::testing::SiblingProgram(L"tolvane_archiver.exe"), dir / L"out",
                                                {L"-min", L"-e", L"-o", copy}, SW_SHOWMINNOACTIVE, {},
                                                {{kInputCopyVariable, copy}, {kInputOriginalVariable, original}});
    ASSERT_TRUE(archiver);
    ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(archiver.get(), 0) == WAIT_OBJECT_0; }, kBoundMs));

    const std::wstring shown = original + L" (temporary copy EXT1A2B.uue)";
    ASSERT_EQ(window.rows().size(), 1u);
    EXPECT_EQ(window.rows()[0].input, original);
    EXPECT_EQ(window.rows()[0].copy, copy);
    wchar_t column[1024] = {};
    LVITEMW cell{};
    cell.iSubItem = 1;
    cell.pszText = column;
    cell.cchTextMax = static_cast<int>(std::size(column));
    HWND list = ::FindWindowExW(window.hwnd(), nullptr, L"SysListView32", nullptr);
    ::SendMessageW(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&cell));
    EXPECT_EQ(std::wstring(column), shown);
    const std::string log = tolvane::testing::ReadBytes(dir / L"profile\\Tolvane\\report.log");
    EXPECT_NE(log.find("  " + Utf8(shown) + "\r\n"), std::string::npos) << log;
}

bool SendPart(HWND window, ULONG_PTR tag, const std::string& part) {
    COPYDATASTRUCT data{tag, static_cast<DWORD>(part.size()), const_cast<char*>(part.data())};
    return ::SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)) == TRUE;
}

bool SendReport(HWND window, const report_window::InputReport& report, uint64_t id) {
    for (const std::string& part : report_window::SplitReport(report_window::Serialize(report), id))
        if (!SendPart(window, report_window::kReportPartTag, part)) return false;
    return true;
}

// The window as the user meets it: rows arrive while they work in another window, which
// keeps the focus; they copy a row, and clear the list.
TEST(ReportWindowTest, RowsArriveWithoutTheFocusAndAreCopiedAndCleared) {
    OwnChannel channel;
    HWND theirs = ::CreateWindowExW(0, L"STATIC", L"the window the user works in", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                    0, 300, 200, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(theirs);
    ::SetForegroundWindow(theirs);
    tolvane::testing::PumpPending();
    ASSERT_EQ(::GetForegroundWindow(), theirs);

    report_window::ReportWindow window;
    ASSERT_TRUE(window.hwnd());
    std::vector<report_window::InputReport> reports;
    for (int i = 0; i < 3; ++i)
        reports.push_back({L"2026-12-15 20:0" + std::to_wstring(i),
                           L"C:\\in\\input" + std::to_wstring(i) + L".zip",
                           L"C:\\out",
                           {},
                           {},
                           true,
                           {{ProblemKind::InputRefused, {}, L"reason " + std::to_wstring(i)}}});
    for (size_t i = 0; i < reports.size(); ++i) EXPECT_TRUE(SendReport(window.hwnd(), reports[i], 500 + i));
    tolvane::testing::PumpPending();
    EXPECT_EQ(::GetForegroundWindow(), theirs);
    EXPECT_TRUE(::IsWindowVisible(window.hwnd()));
    ASSERT_EQ(window.rows().size(), 3u);
    EXPECT_NE(tolvane::testing::WindowText(window.hwnd()).find(L"(3 inputs)"), std::wstring::npos);

    // What is not a report part is refused and adds nothing.
    EXPECT_FALSE(
        SendPart(window.hwnd(), 0x1234, report_window::SplitReport(report_window::Serialize(reports[0]), 900).front()));
    EXPECT_FALSE(SendPart(window.hwnd(), report_window::kReportPartTag, "short"));
    EXPECT_EQ(window.rows().size(), 3u);

    HWND list = ::FindWindowExW(window.hwnd(), nullptr, L"SysListView32", nullptr);
    LVITEMW selected{};
    selected.stateMask = selected.state = LVIS_SELECTED;
    ::SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&selected));
    ::SendMessageW(Button(window.hwnd(), L"&Copy selected"), BM_CLICK, 0, 0);
    EXPECT_EQ(tolvane::testing::ClipboardText(), report_window::ReportText(reports[1]) + L"\r\n");
    EXPECT_EQ(tolvane::testing::WindowText(::FindWindowExW(window.hwnd(), nullptr, L"Edit", nullptr)),
              report_window::ReportText(reports[1]) + L"\r\n");

    ::SendMessageW(Button(window.hwnd(), L"C&lear list"), BM_CLICK, 0, 0);
    EXPECT_TRUE(window.rows().empty());
    EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_NE(tolvane::testing::WindowText(window.hwnd()).find(L"(0 inputs)"), std::wstring::npos);
    ::DestroyWindow(theirs);
}

}  // namespace
}  // namespace tolvane::archiver
