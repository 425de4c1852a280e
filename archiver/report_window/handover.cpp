#include "archiver/report_window/handover.h"

#include <windows.h>

#include <vector>

#include "archiver/report_window/channel.h"
#include "archiver/report_window/report_parts.h"
#include "common/handles.h"
#include "common/mutex_lock.h"
#include "common/system_library.h"

// How it goes, and why:
// - WM_COPYDATA to the window rather than a named pipe: the window is there anyway, a
//   sent message is answered (TRUE: taken) so the sender knows its report arrived, the
//   window needs no listening thread, 32-bit and 64-bit programs talk alike, and a window
//   belongs to one desktop as the report window must, where a pipe's name is per session.
// - The window is found by its class name, which holds the user's SID and the desktop's
//   name (channel.h); FindWindowEx only sees windows of this desktop anyway.
// - Each part is sent with SendMessageTimeout and counts as delivered only when the
//   window's procedure answered TRUE: a window that closed, hung, or sits at a higher
//   integrity level (where WM_COPYDATA is filtered out) makes the send fail, and the
//   next window of the class is tried, then a new one is started.
// - Only one archiver at a time starts a window: a named mutex. Whoever gets it looks
//   again first (another archiver may have started one meanwhile); the others wait for
//   it with a bound and then find the window it started.
// - The window answers WM_COPYDATA only once it is in its message loop, so the starter
//   waits for that with WaitForInputIdle before it looks for the window.
// - A window that closed half-way through a report has lost nothing that matters: the
//   whole report is sent again to the next window, which has none of its parts.
namespace tolvane::archiver::report_window {
namespace {

// Bounds only reached when something is wrong: the window answers within milliseconds;
// a window process starts in well under a second, except under emulation, where a
// process can take half a minute.
constexpr DWORD kSendTimeoutMs = 10000;
constexpr DWORD kStartTimeoutMs = 60000;
// Rounds of "try the windows there are, else start one": a window closed just as it was
// found costs one round.
constexpr int kRounds = 4;

bool SendParts(HWND window, const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
        COPYDATASTRUCT data{kReportPartTag, static_cast<DWORD>(part.size()), const_cast<char*>(part.data())};
        DWORD_PTR answer = FALSE;
        if (!::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                   kSendTimeoutMs, &answer) ||
            answer != TRUE)
            return false;
    }
    return true;
}

std::vector<HWND> WindowsOfClass(const std::wstring& className) {
    std::vector<HWND> windows;
    HWND after = nullptr;
    while ((after = ::FindWindowExW(nullptr, after, className.c_str(), nullptr)) != nullptr) windows.push_back(after);
    return windows;
}

bool SendToAny(const Channel& channel, const std::vector<std::string>& parts) {
    for (HWND window : WindowsOfClass(channel.windowClass))
        if (SendParts(window, parts)) return true;
    return false;
}

HWND WindowOfProcess(const std::wstring& className, DWORD processId) {
    for (HWND window : WindowsOfClass(className)) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == processId) return window;
    }
    return nullptr;
}

// Starts the report window, detached: no handle of ours goes with it (nor our standard
// handles: under Wine a child given them keeps the pipes of whoever started us open),
// and we keep none of its once it is up. Its window, or nullptr.
HWND StartWindow(const Channel& channel, const std::wstring& program) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_SHOWNOACTIVATE;
    std::wstring commandLine = L"\"" + program + L"\" " + kReportWindowSwitch;
    PROCESS_INFORMATION started{};
    // Its own folder, not ours: ours is the target folder, which the user may want to delete.
    const std::wstring system = SystemFolder();
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr,
                          system.empty() ? nullptr : system.c_str(), &startup, &started))
        return nullptr;
    const KernelHandle process(started.hProcess);
    const KernelHandle thread(started.hThread);
    ::WaitForInputIdle(process.get(), kStartTimeoutMs);
    const ULONGLONG deadline = ::GetTickCount64() + kStartTimeoutMs;
    for (;;) {
        if (HWND window = WindowOfProcess(channel.windowClass, started.dwProcessId)) return window;
        // Also the pause between looks: ends at once when the process has died.
        if (::WaitForSingleObject(process.get(), 20) == WAIT_OBJECT_0 || ::GetTickCount64() > deadline) return nullptr;
    }
}

}  // namespace

bool HandOverReport(const InputReport& report, const std::wstring& program) {
    const Channel channel = ThisUsersChannel();
    const std::vector<std::string> parts = SplitReport(Serialize(report), NewReportId());
    for (int round = 0; round < kRounds; ++round) {
        if (SendToAny(channel, parts)) return true;
        const MutexLock lock(channel.startMutex, kStartTimeoutMs + kSendTimeoutMs);
        if (SendToAny(channel, parts)) return true;
        if (HWND started = StartWindow(channel, program); started && SendParts(started, parts)) return true;
    }
    return false;
}

}  // namespace tolvane::archiver::report_window
