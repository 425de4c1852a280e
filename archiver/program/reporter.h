#pragma once
// Where the archiver's reports go, chosen once from the command line: standard error
// (-q), the report window (-min: unattended, nothing may wait for a person), or a
// message box (a person ran it by hand).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archiver/base/report.h"
#include "archiver/report_window/input_report.h"

namespace tolvane::archiver::program {

enum class ReporterKind { StandardError, Window, Box };

// From the raw arguments, so that a wrong command line is reported the same way.
ReporterKind ChooseReporter(const std::vector<std::wstring>& args);

class Reporter {
public:
    virtual ~Reporter() = default;
    // An input was unpacked into targetFolder; report says how it went.
    virtual void Unpacked(const std::wstring& input, const std::wstring& targetFolder, const Report& report) = 0;
    // No input was unpacked: the command line was wrong, or the archiver itself failed.
    // input: the file the command line names (InputNamedBy), or empty for "the command line".
    virtual void Failed(const std::wstring& input, const std::wstring& text) = 0;
    // The usage text, asked for.
    virtual void Help(const std::wstring& text) = 0;
};

std::unique_ptr<Reporter> MakeReporter(ReporterKind kind);

// Test seam: while set, reports meant for the report window go to the sink, and nothing
// is started.
using WindowReportSink = std::function<void(const report_window::InputReport&)>;
void SetWindowReportSink(WindowReportSink sink);

}  // namespace tolvane::archiver::program
