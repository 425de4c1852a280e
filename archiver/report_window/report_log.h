#pragma once
// The plain-text log of every report, one per user, so that a report window closed by
// mistake loses nothing: %LOCALAPPDATA%\Tolvane\report.log (the temporary folder where
// that variable is missing), UTF-8. When it passes kLogLimit bytes it becomes
// report.old.log, replacing the one before: the two together stay under twice the limit.

#include <cstdint>
#include <string>

namespace tolvane::archiver::report_window {

constexpr uint64_t kLogLimit = 1024 * 1024;

std::wstring ReportLogPath();
std::wstring OldReportLogPath();

// Appends text (lines ended by CR LF) as one write, under a per-user mutex so that
// archivers ending at the same moment neither mix their lines nor both move the log
// aside. False when the log cannot be written.
bool AppendToReportLog(const std::wstring& text, uint64_t limit = kLogLimit);

}  // namespace tolvane::archiver::report_window
