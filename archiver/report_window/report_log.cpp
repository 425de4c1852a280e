#include "archiver/report_window/report_log.h"

#include <windows.h>

#include "archiver/report_window/channel.h"
#include "common/environment.h"
#include "common/handles.h"
#include "common/mutex_lock.h"
#include "common/paths.h"
#include "common/utf8.h"

namespace tolvane::archiver::report_window {
namespace {

// How long an archiver waits for another to finish writing; the log is a few writes
// away from free, so this is only reached when something hangs.
constexpr DWORD kLogWaitMs = 5000;

std::wstring LogFolder() {
    std::wstring base = EnvironmentVariable(L"LOCALAPPDATA");
    if (base.empty()) {
        base.resize(MAX_PATH + 1);
        base.resize(::GetTempPathW(static_cast<DWORD>(base.size()), base.data()));
    }
    const std::wstring folder = JoinPath(base, L"Tolvane");
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

uint64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

std::wstring ReportLogPath() { return JoinPath(LogFolder(), L"report.log"); }
std::wstring OldReportLogPath() { return JoinPath(LogFolder(), L"report.old.log"); }

bool AppendToReportLog(const std::wstring& text, uint64_t limit) {
    const std::wstring path = ReportLogPath();
    const std::string bytes = Utf8(text + L"\r\n");
    // Without the lock the write still goes in: one append is one write, never mixed.
    const MutexLock lock(ThisUsersChannel().logMutex, kLogWaitMs);
    if (FileSize(path) + bytes.size() > limit)
        ::MoveFileExW(path.c_str(), OldReportLogPath().c_str(), MOVEFILE_REPLACE_EXISTING);
    const FileHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    // The byte order mark tells older Notepads the file is UTF-8.
    const std::string start = ::GetLastError() == ERROR_ALREADY_EXISTS ? std::string() : std::string("\xEF\xBB\xBF");
    const std::string all = start + bytes;
    DWORD written = 0;
    return ::WriteFile(file.get(), all.data(), static_cast<DWORD>(all.size()), &written, nullptr) &&
           written == all.size();
}

}  // namespace tolvane::archiver::report_window
