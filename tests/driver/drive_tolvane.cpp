// Drives Tolvane as a user would, from outside its process, and prints what it saw.
//   drive_tolvane missing-archiver TOLVANE.EXE
//       expects the "not found" box and no main window; answers OK.
//   drive_tolvane go TOLVANE.EXE [SCREENSHOT.bmp [REPORT_SCREENSHOT.bmp]]
//       waits for the main window, presses Go, saves a screenshot, lists the rows of the
//       archiver's report window when there is one (and saves its screenshot), closes the
//       main window.
//   drive_tolvane go-password TOLVANE.EXE PASSWORD
//       as go, answering every password prompt of the archiver with PASSWORD (to be
//       remembered); says how many there were.
//   drive_tolvane remember PASSWORD
//       remembers PASSWORD for the archiver, as its prompt's "Remember" does.
//   drive_tolvane windows
//       lists every visible top-level window: its process, class, caption and texts.
// Every line printed is "key=value"; the exit code is 0 when the driving went through.
#include <windows.h>

#include <cstdio>
#include <string>

#include "archiver/password/password_store.h"
#include "common/handles.h"
#include "tests/driver/prompt_answerer.h"
#include "tests/support/gui_support.h"
#include "tests/support/test_support.h"

using namespace tolvane;

namespace {

// Bounds for the waits on the program, only ever reached on failure: in the test guest
// (tests/vm, software emulation on a busy host) a 32-bit Tolvane may take tens of seconds
// to start; both stay well within the guest's own limit, so a hang is told by the driver.
constexpr DWORD kTimeoutMs = 2 * 60 * 1000;
constexpr DWORD kRunTimeoutMs = 4 * 60 * 1000;

struct Found {
    DWORD processId;
    const wchar_t* className;
    HWND window = nullptr;
};

BOOL CALLBACK MatchTopLevel(HWND window, LPARAM param) {
    auto* found = reinterpret_cast<Found*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    if (owner == found->processId && ::IsWindowVisible(window) && std::wstring(className) == found->className) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindTopLevel(DWORD processId, const wchar_t* className) {
    Found found{processId, className};
    ::EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&found));
    return found.window;
}

HWND WaitForTopLevel(const PROCESS_INFORMATION& process, const wchar_t* className) {
    const ULONGLONG deadline = ::GetTickCount64() + kTimeoutMs;
    while (::GetTickCount64() < deadline) {
        if (HWND window = FindTopLevel(process.dwProcessId, className)) return window;
        if (::WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
    }
    return nullptr;
}

struct ChildText {
    const wchar_t* className;
    std::wstring text;
    HWND window = nullptr;
};

BOOL CALLBACK MatchChild(HWND window, LPARAM param) {
    auto* child = reinterpret_cast<ChildText*>(param);
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    if (_wcsicmp(className, child->className) != 0) return TRUE;
    const std::wstring text = testing::WindowText(window);
    if (child->text.empty() ? !text.empty() && text != L"OK" : text == child->text) {
        child->window = window;
        child->text = text;
        return FALSE;
    }
    return TRUE;
}

void Print(const char* key, const std::wstring& value) { std::printf("%s=%s\n", key, testing::Utf8(value).c_str()); }

BOOL CALLBACK PrintChildText(HWND window, LPARAM) {
    const std::wstring text = testing::WindowText(window);
    if (!text.empty() && ::IsWindowVisible(window)) Print("  text", text);
    return TRUE;
}

// One line for a visible top-level window of the process param (of every process when it
// is 0), then the texts of its visible children: what a stalled program shows.
BOOL CALLBACK PrintTopLevel(HWND window, LPARAM param) {
    const auto wanted = static_cast<DWORD>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if ((wanted != 0 && owner != wanted) || !::IsWindowVisible(window)) return TRUE;
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    Print("window", L"process " + std::to_wstring(owner) + L" class " + className + L" caption \"" +
                        testing::WindowText(window) + L"\"");
    ::EnumChildWindows(window, PrintChildText, 0);
    return TRUE;
}

void PrintWindows(DWORD processId) {
    ::EnumWindows(PrintTopLevel, static_cast<LPARAM>(processId));
    std::fflush(stdout);
}

bool Start(const std::wstring& program, PROCESS_INFORMATION& process) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + program + L"\"";
    return ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process);
}

int Finish(PROCESS_INFORMATION& process) {
    KernelHandle processHandle(process.hProcess), thread(process.hThread);
    if (::WaitForSingleObject(processHandle.get(), kTimeoutMs) != WAIT_OBJECT_0) {
        Print("exit", L"timeout");
        ::TerminateProcess(processHandle.get(), 99);
        return 1;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(processHandle.get(), &code);
    Print("exit", std::to_wstring(code));
    return 0;
}

int MissingArchiver(const std::wstring& program) {
    PROCESS_INFORMATION process{};
    if (!Start(program, process)) return 2;
    HWND box = WaitForTopLevel(process, L"#32770");
    Print("main_window", FindTopLevel(process.dwProcessId, L"TForm1") ? L"yes" : L"no");
    if (box) {
        Print("box_caption", testing::WindowText(box));
        ChildText message{L"Static", L""};
        ::EnumChildWindows(box, MatchChild, reinterpret_cast<LPARAM>(&message));
        Print("box_text", message.text);
        ::SendMessageW(box, WM_COMMAND, IDOK, 0);
    }
    return Finish(process) || !box;
}

BOOL CALLBACK MatchReportWindow(HWND window, LPARAM param) {
    wchar_t className[256] = {};
    ::GetClassNameW(window, className, 256);
    if (std::wstring(className).rfind(L"TolvaneReports.", 0) != 0 || !::IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
}

// The archiver's report window (class "TolvaneReports." and the user's channel), if any.
HWND FindReportWindow() {
    HWND found = nullptr;
    ::EnumWindows(MatchReportWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The report window's rows as its "Copy all" button puts them on the clipboard: a row's
// first line ("time  input") as report_row, each further line as report_line.
void PrintReportWindow(const std::wstring& screenshot) {
    HWND report = FindReportWindow();
    if (!report) {
        Print("report_window", L"no");
        return;
    }
    DWORD processId = 0;
    ::GetWindowThreadProcessId(report, &processId);
    Print("report_window", L"process " + std::to_wstring(processId));
    Print("report_caption", testing::WindowText(report));
    HWND foreground = ::GetForegroundWindow();
    Print("report_window_foreground", foreground == report ? L"yes" : L"no");
    ChildText copyAll{L"Button", L"Copy &all"};
    ::EnumChildWindows(report, MatchChild, reinterpret_cast<LPARAM>(&copyAll));
    for (const std::wstring& line : testing::LinesCopiedBy(copyAll.window, kTimeoutMs))
        Print(line[0] == L' ' ? "report_line" : "report_row", line);
    if (!screenshot.empty()) {
        ::RedrawWindow(report, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        ::SendMessageTimeoutW(report, WM_NULL, 0, 0, SMTO_BLOCK, 5000, nullptr);
        Print("report_screenshot", testing::SaveWindowScreenshot(report, screenshot) ? screenshot : L"failed");
    }
}

int PressGo(const std::wstring& program, const std::wstring& screenshot, const std::wstring& reportScreenshot) {
    PROCESS_INFORMATION process{};
    if (!Start(program, process)) return 2;
    HWND form = WaitForTopLevel(process, L"TForm1");
    if (!form) {
        Print("main_window", L"no");
        if (::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
            // Still starting after the whole bound: stuck, so no use waiting for its end.
            PrintWindows(process.dwProcessId);
            ::TerminateProcess(process.hProcess, 99);
        }
        return Finish(process), 1;
    }
    Print("main_window", L"yes");
    // Pressed when the window has drawn itself and waits for input, as a person presses it:
    // the run's time is the run's, not the window's start-up painting.
    ::WaitForInputIdle(process.hProcess, kTimeoutMs);
    ChildText go{L"Button", L"&Go"};
    ::EnumChildWindows(form, MatchChild, reinterpret_cast<LPARAM>(&go));
    if (!go.window) return 1;
    // Returns once the click's handler, the whole run, has returned.
    const ULONGLONG started = ::GetTickCount64();
    DWORD_PTR ignored = 0;
    if (!::SendMessageTimeoutW(go.window, BM_CLICK, 0, 0, SMTO_NORMAL, kRunTimeoutMs, &ignored)) {
        Print("run", L"timeout");
        PrintWindows(process.dwProcessId);
        ::TerminateProcess(process.hProcess, 99);
        return Finish(process), 1;
    }
    Print("run_ms", std::to_wstring(::GetTickCount64() - started));
    Print("caption", testing::WindowText(form));
    if (!screenshot.empty()) {
        ::RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        // A round trip through its queue: everything posted before it has been handled.
        ::SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_BLOCK, 5000, nullptr);
        Print("screenshot", testing::SaveWindowScreenshot(form, screenshot) ? screenshot : L"failed");
    }
    PrintReportWindow(reportScreenshot);
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    return Finish(process);
}

int PressGoAnsweringPrompts(const std::wstring& program, const std::wstring& password) {
    testing::PromptAnswerer answerer(password);
    const int result = PressGo(program, L"", L"");
    answerer.Stop();
    Print("prompts", std::to_wstring(answerer.answered()));
    Print("prompts_in_foreground", std::to_wstring(answerer.inForeground()));
    return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 3 && std::wstring(argv[1]) == L"missing-archiver") return MissingArchiver(argv[2]);
    if (argc >= 3 && std::wstring(argv[1]) == L"go")
        return PressGo(argv[2], argc >= 4 ? argv[3] : L"", argc >= 5 ? argv[4] : L"");
    if (argc == 4 && std::wstring(argv[1]) == L"go-password") return PressGoAnsweringPrompts(argv[2], argv[3]);
    if (argc == 3 && std::wstring(argv[1]) == L"remember")
        return archiver::password::RegistryPasswordStore().Add(argv[2]), 0;
    if (argc == 2 && std::wstring(argv[1]) == L"windows") return PrintWindows(0), 0;
    std::fprintf(stderr,
                 "usage: drive_tolvane missing-archiver|go TOLVANE.EXE [SCREENSHOT.bmp [REPORT_SCREENSHOT.bmp]] "
                 "| go-password TOLVANE.EXE PASSWORD | remember PASSWORD | windows\n");
    return 2;
}
