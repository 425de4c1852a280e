#include "archiver/tests/report_channel.h"

#include <gtest/gtest.h>

#include "archiver/report_window/channel.h"
#include "common/handles.h"
#include "common/window_text.h"

namespace tolvane::archiver::testing {

// The process id keeps test processes apart and ++count_ the channels within one: the first
// channel of process 1234 is "test1234.1".
OwnChannel::OwnChannel()
    : env_(L"TOLVANE_REPORT_CHANNEL",
           L"test" + std::to_wstring(::GetCurrentProcessId()) + L"." + std::to_wstring(++count_)) {}

OwnChannel::~OwnChannel() {
    for (HWND window : ReportWindows()) {
        DWORD processId = 0;
        ::GetWindowThreadProcessId(window, &processId);
        // A wait for this very process to end could only run into the bound.
        if (processId == ::GetCurrentProcessId()) continue;
        // Opened before WM_CLOSE is posted: once the process has ended, its id may open nothing or
        // name another process.
        const KernelHandle process(::OpenProcess(SYNCHRONIZE, FALSE, processId));
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        if (process) {
            EXPECT_EQ(::WaitForSingleObject(process.get(), kBoundMs), WAIT_OBJECT_0);
        }
    }
}

std::vector<HWND> ReportWindows() {
    std::vector<HWND> windows;
    const std::wstring className = report_window::ThisUsersChannel().windowClass;
    HWND after = nullptr;
    while ((after = ::FindWindowExW(nullptr, after, className.c_str(), nullptr)) != nullptr) windows.push_back(after);
    return windows;
}

HWND Button(HWND window, const std::wstring& text) {
    HWND child = nullptr;
    while ((child = ::FindWindowExW(window, child, L"Button", nullptr)) != nullptr)
        if (WindowText(child) == text) return child;
    return nullptr;
}

}  // namespace tolvane::archiver::testing
