#pragma once
// Hands a report to this user's report window on this desktop, starting one when there
// is none. Several archivers may do this at the same moment, and the window may be
// closed while they do; see handover.cpp for how none of their reports is lost.

#include <string>

#include "archiver/report_window/input_report.h"

namespace tolvane::archiver::report_window {

// The command-line switch that starts the report window instead of unpacking.
inline constexpr wchar_t kReportWindowSwitch[] = L"-reportwindow";

// program: the executable to start in report-window mode (this archiver). False when no
// window took the report within the bounds.
bool HandOverReport(const InputReport& report, const std::wstring& program);

}  // namespace tolvane::archiver::report_window
