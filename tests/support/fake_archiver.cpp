// A stand-in archiver for tests. It appends what it was started with (command line,
// working folder, show flags, the input's origin in its environment: common/input_origin.h)
// to the file named by TOLVANE_FAKE_ARCHIVER_LOG, one record
// of UTF-8 lines per start, and exits with the code in TOLVANE_FAKE_ARCHIVER_EXIT (0 when unset).
// With TOLVANE_FAKE_ARCHIVER_UNPACK set, it "unpacks" its last argument: it writes a small
// file named after it, with ".out" added, into its working folder. With
// TOLVANE_FAKE_ARCHIVER_BOX set, it first shows that text in a message box and waits for
// an answer, as an archiver that has something to say does.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "common/input_origin.h"
#include "common/utf8.h"

using tolvane::Utf8;

namespace {

std::wstring Env(const wchar_t* name) {
    wchar_t value[32768];
    const DWORD length = ::GetEnvironmentVariableW(name, value, static_cast<DWORD>(std::size(value)));
    return length && length < std::size(value) ? std::wstring(value, length) : std::wstring();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ::GetStartupInfoW(&startup);
    wchar_t cwd[MAX_PATH * 4];
    const DWORD cwdLength = ::GetCurrentDirectoryW(static_cast<DWORD>(std::size(cwd)), cwd);

    std::string record = "cmdline=" + Utf8(::GetCommandLineW()) + "\n";
    record += "cwd=" + Utf8(std::wstring(cwd, cwdLength)) + "\n";
    record += "flags=" + std::to_string(startup.dwFlags) + "\n";
    record += "show=" + std::to_string(startup.wShowWindow) + "\n";
    record += "inputcopy=" + Utf8(Env(tolvane::kInputCopyVariable)) + "\n";
    record += "inputoriginal=" + Utf8(Env(tolvane::kInputOriginalVariable)) + "\n";

    const std::wstring box = Env(L"TOLVANE_FAKE_ARCHIVER_BOX");
    if (!box.empty()) ::MessageBoxW(nullptr, box.c_str(), L"fake_archiver", MB_OK | MB_ICONINFORMATION);

    const std::wstring log = Env(L"TOLVANE_FAKE_ARCHIVER_LOG");
    if (!log.empty()) {
        HANDLE file = ::CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            ::WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
            ::CloseHandle(file);
        }
    }
    if (!Env(L"TOLVANE_FAKE_ARCHIVER_UNPACK").empty()) {
        int count = 0;
        LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
        if (arguments && count > 1) {
            std::wstring name = arguments[count - 1];
            name = name.substr(name.find_last_of(L"\\/:") + 1) + L".out";
            HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                DWORD written = 0;
                ::WriteFile(file, "unpacked", 8, &written, nullptr);
                ::CloseHandle(file);
            }
        }
        ::LocalFree(arguments);
    }
    const std::wstring code = Env(L"TOLVANE_FAKE_ARCHIVER_EXIT");
    return code.empty() ? 0 : std::stoi(code);
}
