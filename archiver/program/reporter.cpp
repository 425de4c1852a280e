#include "archiver/program/reporter.h"

#include <windows.h>

#include <algorithm>

#include "archiver/program/failure_text.h"
#include "archiver/program/input_label.h"
#include "archiver/report_window/handover.h"
#include "archiver/report_window/report_log.h"
#include "common/input_origin.h"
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

std::wstring ProblemText(const std::wstring& input, const Report& report, size_t maxLines) {
    std::wstring text = ReportHeading(report.inputRefused, input);
    for (size_t i = 0; i < report.problems.size() && i < maxLines; ++i)
        text += L"\r\n" + Worded(report.problems[i]).Line();
    if (report.problems.size() > maxLines)
        text += L"\r\n" + MoreProblemsText(report.problems.size() - maxLines);
    return text;
}

std::wstring FullPath(const std::wstring& path) {
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return path;
    full.resize(length);
    return full;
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

std::wstring Environment(const wchar_t* name) {
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
    value.resize(length < size ? length : 0);
    return value;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The input as reports name it: the file given, full path, or, when Tolvane gave a
// temporary copy and said so (common/input_origin.h), the file it copied, with the copy.
struct NamedInput {
    std::wstring path;
    std::wstring copy;
};

NamedInput NameInput(const std::wstring& input) {
    const std::wstring given = FullPath(input);
    const std::wstring copy = Environment(kInputCopyVariable);
    const std::wstring original = Environment(kInputOriginalVariable);
    if (copy.empty() || original.empty() || !SamePath(FullPath(copy), given)) return {given, {}};
    return {original, given};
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
    // The file read: the copy, when there is one (the message may have gone meanwhile).
    InputLabel label = ReadInputLabel(FullPath(input));
    record.subject = std::move(label.subject);
    record.attachments = std::move(label.attachments);
    record.refused = report.inputRefused;
    for (const Problem& problem : report.problems) record.problems.push_back(Worded(problem));
    return record;
}

class StandardErrorReporter : public Reporter {
public:
    void Unpacked(const std::wstring& input, const std::wstring&, const Report& report) override {
        if (!report.Clean()) WriteToStandardError(ProblemText(ShownInput(input), report, report.problems.size()));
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
        ShowErrorMessage(ProblemText(ShownInput(input), report, kMaxLinesInBox));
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
