/*
 * Runs tolvane_archiver.exe with its standard output and error going into two pipes, waits for it
 * to end, and only then reads both pipes. Their buffers hold the text meanwhile, so the write ends
 * must be closed here before the reading starts. A failed start or a timeout is recorded as a test
 * failure.
 */
#include "archiver/tests/child_program.h"

#include <gtest/gtest.h>

#include "common/handles.h"
#include "tests/support/test_support.h"

namespace tolvane::archiver::testing {
namespace {

// A child under Wine starts in well under a second; this only guards against a hang.
constexpr ULONGLONG kBoundMs = 120000;

KernelHandle ReadEnd(KernelHandle& writeEnd) {
    // Both ends start out inheritable; the read end loses that below, so the child inherits only
    // write ends.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    // A pipe big enough for every report, so the child never blocks on it before we read.
    EXPECT_TRUE(::CreatePipe(&read, &write, &inherit, 1 << 20));
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    writeEnd.reset(write);
    return KernelHandle(read);
}

// Stops when ReadFile fails, which happens once the buffer is drained and no write handle is left
// open.
std::string ReadAll(const KernelHandle& pipe) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(pipe.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    return text;
}

bool WaitFor(HANDLE process, DWORD processId, const WhileRunning& whileRunning) {
    if (!whileRunning) return ::WaitForSingleObject(process, static_cast<DWORD>(kBoundMs)) == WAIT_OBJECT_0;
    const ULONGLONG deadline = ::GetTickCount64() + kBoundMs;
    // A waiting message gives WAIT_OBJECT_0 + 1 and 50 ms without one WAIT_TIMEOUT, so either
    // leads to the callback. The deadline is checked only between callbacks.
    while (::MsgWaitForMultipleObjects(1, &process, FALSE, 50, QS_ALLINPUT) != WAIT_OBJECT_0) {
        if (::GetTickCount64() > deadline) return false;
        whileRunning(processId);
    }
    return true;
}

}  // namespace

ChildResult RunUnpack(const std::wstring& arguments, const std::wstring& folder, const WhileRunning& whileRunning) {
    KernelHandle outWrite;
    KernelHandle errWrite;
    const KernelHandle outRead = ReadEnd(outWrite);
    const KernelHandle errRead = ReadEnd(errWrite);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = outWrite.get();
    startup.hStdError = errWrite.get();
    // CreateProcessW may write into this buffer, so it must be a modifiable string.
    std::wstring commandLine = L"\"" + tolvane::testing::SiblingProgram(L"tolvane_archiver.exe") + L"\" " + arguments;
    PROCESS_INFORMATION started{};
    ChildResult result;
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                          &started)) {
        ADD_FAILURE() << "cannot start tolvane_archiver.exe: " << ::GetLastError();
        return result;
    }
    const KernelHandle process(started.hProcess);
    const KernelHandle thread(started.hThread);
    // While this process held a write end, ReadAll would block after the child's last byte.
    outWrite.reset();
    errWrite.reset();
    EXPECT_TRUE(WaitFor(process.get(), started.dwProcessId, whileRunning)) << "tolvane_archiver.exe did not end";
    ::GetExitCodeProcess(process.get(), &result.exitCode);
    result.out = ReadAll(outRead);
    result.err = ReadAll(errRead);
    return result;
}

}  // namespace tolvane::archiver::testing
