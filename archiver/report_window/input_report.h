#pragma once
// One input's report as the report window and the log show it: when, which input, into
// which folder, what the user can recognise a uuencoded message by, and every problem.
// It travels from the archiver to the report window as bytes (Serialize / Parse), so the
// window never trusts its shape: Parse checks every length.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archiver/base/report.h"

namespace tolvane::archiver::report_window {

// A problem as a report shows it, worded by the archiver that made the report.
struct ReportedProblem {
    ProblemKind kind = ProblemKind::EntryFailed;
    std::wstring entry;  // the entry's or block's name; empty for the input as a whole
    std::wstring text;   // what went wrong, without the name

    bool AboutEntry() const { return kind == ProblemKind::EntrySkipped || kind == ProblemKind::EntryFailed; }
    // "name: text" for an entry, the text alone otherwise: one line of a report.
    std::wstring Line() const {
        if (!AboutEntry()) return text;
        return (entry.empty() ? std::wstring(L"(empty name)") : entry) + L": " + text;
    }
};

struct InputReport {
    std::wstring time;          // local time the archiver finished, "2026-12-15 19:40:03"
    std::wstring input;         // the input's full path as the archiver got it, or the file Tolvane
                                // made it a temporary copy of (see copy); "the command line"
                                // when the command line was wrong
    std::wstring targetFolder;  // the folder it unpacked into
    std::wstring subject;       // a message's Subject: line, without "Subject:"; may be empty
    std::vector<std::wstring> attachments;  // the names of a message's begin lines
    bool refused = false;       // the input could not be used at all
    std::vector<ReportedProblem> problems;
    std::wstring copy = {};     // the temporary copy the archiver read, when input is the file it
                                // was made from; empty for an input read as it is
};

std::string Serialize(const InputReport& report);
// Empty when the bytes are not a whole, well-formed report.
std::optional<InputReport> Parse(std::string_view bytes);

// The local time now as InputReport::time writes it.
std::wstring LocalTimeText();

// The input as a report shows it: its path, with the temporary copy's name beside it
// when there is one ("C:\\news\\a.nws (temporary copy EXT1A2B.uue)").
std::wstring InputText(const std::wstring& input, const std::wstring& copy);
std::wstring InputText(const InputReport& report);

// What the user can recognise the input by when its own name means nothing to them (a
// temporary copy): "Subject: ...; attachments: a, b". Empty for other inputs.
std::wstring RecognisedBy(const InputReport& report);
// Every problem, one line each.
std::vector<std::wstring> ProblemLines(const InputReport& report);
// The whole report as plain text, lines ended by CR LF: the log, the clipboard and the
// window's detail pane all show this.
std::wstring ReportText(const InputReport& report);

}  // namespace tolvane::archiver::report_window
