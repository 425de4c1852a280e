#include "archiver/program/reporter.h"

#include <windows.h>

#include <algorithm>

#include "archiver/program/failure_text.h"
#include "archiver/program/input_origin.h"
#include "archiver/report_window/handover.h"
#include "archiver/report_window/report_log.h"
#include "common/messages.h"
#include "common/utf8.h"

namespace tolvane::archiver::program {
namespace {

// A box taller than the screen helps nobody; standard error and the window get every line.
constexpr size_t kMaxLinesInBox = 25;

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

WindowReportSink& Sink() {
    static WindowReportSink sink;
    return sink;
}

// All of text, in as many writes as the handle takes (a pipe may take part of it);
// false when it cannot be written.
bool WriteTo(DWORD which, const std::wstring& text) {
    const HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    const std::string bytes = Utf8(text);
    for (size_t done = 0; done < bytes.size();) {
        DWORD written = 0;
        const DWORD part = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        if (!::WriteFile(handle, bytes.data() + done, part, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

// Without a standard error to take it, the debugger's output still gets it: a report is
// never dropped without a trace.
void WriteToStandardError(const std::wstring& text) {
    if (!WriteTo(STD_ERROR_HANDLE, text + L"\r\n")) ::OutputDebugStringW((L"tolvane_unpack: " + text).c_str());
}

std::wstring ProblemText(const std::wstring& shown, const Report& report, size_t maxLines,
                         const MessageNames& messages) {
    std::wstring text = ReportHeading(report.inputRefused, shown);
    for (size_t i = 0; i < report.problems.size() && i < maxLines; ++i)
        text += L"\r\n" + Worded(report.problems[i], messages).Line();
    if (report.problems.size() > maxLines)
        text += L"\r\n" + MoreProblemsText(report.problems.size() - maxLines);
    return text;
}

std::wstring ThisProgram() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring CurrentFolder() {
    const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(size, L'\0');
    const DWORD length = ::GetCurrentDirectoryW(size, folder.data());
    folder.resize(length < size ? length : 0);
    return folder;
}

// The input as reports name it: the file given, full path, or, when Tolvane gave a
// temporary copy and said so (common/input_origin.h), the file it copied, with the copy.
struct NamedInput {
    std::wstring path;
    std::wstring copy;
};

NamedInput NameInput(const std::wstring& input) {
    const std::optional<InputOrigin> origin = ToldOrigin(input);
    if (!origin) return {FullPath(input), {}};
    return {origin->original, origin->copy};
}

// The messages failures name, by their files when the input is a copy of several.
MessageNames MessagesOf(const std::wstring& input, const Report& report) {
    if (report.partMessages.empty()) return {};
    const std::optional<InputOrigin> origin = ToldOrigin(input);
    if (!origin || origin->group.empty()) return {};
    std::vector<std::wstring> files;
    for (const GroupFile& file : origin->group) files.push_back(file.path);
    return MessageNames(report.partMessages, std::move(files));
}

std::wstring ShownInput(const std::wstring& input) {
    const NamedInput named = NameInput(input);
    return named.copy.empty() ? input : report_window::InputText(named.path, named.copy);
}

report_window::InputReport RecordOf(const std::wstring& input, const std::wstring& targetFolder, const Report& report) {
    report_window::InputReport record;
    record.time = report_window::LocalTimeText();
    NamedInput named = NameInput(input);
    record.input = std::move(named.path);
    record.copy = std::move(named.copy);
    record.targetFolder = targetFolder;
    record.subject = report.label.subject;
    record.attachments = report.label.attachments;
    if (report.label.more > 0) record.attachments.push_back(MoreAttachmentsText(report.label.more));
    record.refused = report.inputRefused;
    const MessageNames messages = MessagesOf(input, report);
    for (const Problem& problem : report.problems) record.problems.push_back(Worded(problem, messages));
    return record;
}

class StandardErrorReporter : public Reporter {
public:
    void Unpacked(const std::wstring& input, const std::wstring&, const Report& report) override {
        if (!report.Clean()) WriteToStandardError(
                ProblemText(ShownInput(input), report, report.problems.size(), MessagesOf(input, report)));
    }
    void Failed(const std::wstring&, const std::wstring& text) override { WriteToStandardError(text); }
    void Help(const std::wstring& text) override { WriteTo(STD_OUTPUT_HANDLE, text + L"\r\n"); }
};

// The log gets what the box shows, in full: a box closed too quickly can be read again.
class BoxReporter : public Reporter {
public:
    void Unpacked(const std::wstring& input, const std::wstring& targetFolder, const Report& report) override {
        if (report.Clean()) {
            ShowPlainMessage(ExtractedText(report.extracted, ShownInput(input)));
            return;
        }
        report_window::AppendToReportLog(report_window::ReportText(RecordOf(input, targetFolder, report)));
        ShowErrorMessage(ProblemText(ShownInput(input), report, kMaxLinesInBox, MessagesOf(input, report)));
    }
    void Failed(const std::wstring&, const std::wstring& text) override { ShowErrorMessage(text); }
    void Help(const std::wstring& text) override { ShowPlainMessage(text); }
};

// Unattended: the report goes to the log and to the report window, and the archiver
// ends at once; the run goes on with its next input.
class WindowReporter : public Reporter {
public:
    void Unpacked(const std::wstring& input, const std::wstring& targetFolder, const Report& report) override {
        if (!report.Clean()) Hand(RecordOf(input, targetFolder, report));
    }
    void Failed(const std::wstring& input, const std::wstring& text) override {
        report_window::InputReport record;
        record.time = report_window::LocalTimeText();
        record.input = input.empty() ? L"the command line" : FullPath(input);
        record.targetFolder = CurrentFolder();
        record.refused = true;
        record.problems.push_back({ProblemKind::InputRefused, {}, text});
        Hand(record);
    }
    // Asked for by a person, who is there to read it.
    void Help(const std::wstring& text) override { ShowPlainMessage(text); }

private:
    static void Hand(const report_window::InputReport& record) {
        const std::wstring text = report_window::ReportText(record);
        report_window::AppendToReportLog(text);
        if (Sink()) {
            Sink()(record);
            return;
        }
        // No window could be had: the log holds the report, and the debugger's output
        // says so; a box would stop the run.
        if (!report_window::HandOverReport(record, ThisProgram()))
            ::OutputDebugStringW((L"tolvane_unpack: no report window: " + text).c_str());
    }
};

}  // namespace

ReporterKind ChooseReporter(const std::vector<std::wstring>& args) {
    bool minimized = false;
    for (const std::wstring& arg : args) {
        const std::wstring name = Lower(arg);
        if (name == L"-q") return ReporterKind::StandardError;
        if (name == L"-min") minimized = true;
    }
    return minimized ? ReporterKind::Window : ReporterKind::Box;
}

std::unique_ptr<Reporter> MakeReporter(ReporterKind kind) {
    switch (kind) {
    case ReporterKind::StandardError: return std::make_unique<StandardErrorReporter>();
    case ReporterKind::Window: return std::make_unique<WindowReporter>();
    case ReporterKind::Box: break;
    }
    return std::make_unique<BoxReporter>();
}

void SetWindowReportSink(WindowReportSink sink) { Sink() = std::move(sink); }

}  // namespace tolvane::archiver::program
