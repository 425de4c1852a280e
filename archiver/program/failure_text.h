#pragma once
// Every failure's wording, in one place. The rooms below record failures as data (a kind
// and its arguments: base/unpack_error.h, base/report.h); the reporters word them here as
// they show them (a box, standard error, the report they hand to the report window and the
// log), so a failure reads the same wherever it was caught.

#include <cstddef>
#include <string>
#include <vector>

#include "archiver/base/report.h"
#include "archiver/program/front_end.h"
#include "archiver/report_window/input_report.h"

namespace tolvane::archiver::program {

// How a report names the message a part came in: "message 7"; for an input joined from
// several message files, the file's name ("b.nws"), or "message 2 of b.nws" in a file of
// several messages.
class MessageNames {
public:
    MessageNames() = default;
    // partMessages: the report's (Report::partMessages); files: the joined files' paths,
    // beside them.
    MessageNames(std::vector<uint32_t> partMessages, std::vector<std::wstring> files);

    std::wstring Of(uint64_t message) const;
    bool ByNumber() const { return files_.empty(); }

private:
    std::vector<uint32_t> partMessages_;
    std::vector<std::wstring> files_;  // their names, without folders
};

// The sentence for failure, without the name of the entry it is about.
std::wstring TextOf(const Failure& failure, const MessageNames& messages = {});

// A recorded problem as a report shows it.
report_window::ReportedProblem Worded(const Problem& problem, const MessageNames& messages = {});

std::wstring TextOf(const CommandLineProblem& problem);

// The report's own sentences around the failures: its heading, the count of lines a box
// leaves out, a clean run's message, and the archiver's own failure.
std::wstring ReportHeading(bool inputRefused, const std::wstring& input);
std::wstring MoreProblemsText(size_t leftOut);
// After a report's first attachment names: "and 5 more".
std::wstring MoreAttachmentsText(size_t leftOut);
std::wstring ExtractedText(size_t extracted, const std::wstring& input);
std::wstring ProgramFailedText(const Failure& failure);

}  // namespace tolvane::archiver::program
