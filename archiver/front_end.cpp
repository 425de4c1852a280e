/*
 * Runs the command line from arguments to exit code. RunFrontEnd wraps Run, which parses the
 * switches, unpacks into the current folder and reports the result, and turns an escaping
 * exception into a short message. Reports go to a message box, or to standard error under -q, with
 * the debugger's output as the fallback. The quiet choice is read from the raw arguments wherever
 * parsed switches are not at hand.
 */
#include "archiver/front_end.h"

#include <windows.h>

#include <algorithm>

#include "archiver/failure_text.h"
#include "archiver/unpack.h"
#include "common/messages.h"
#include "common/utf8.h"

namespace tolvane::unpack {
namespace {

// A box taller than the screen helps nobody; standard error gets every line.
constexpr size_t kMaxLinesInBox = 25;

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

// A lone "-" is not a switch and so counts as an input name; so does an empty argument, which
// ParseArguments then refuses.
bool IsSwitch(const std::wstring& arg) { return arg.size() > 1 && arg[0] == L'-'; }

// Sets the switch arg names; false when there is no such switch.
bool ApplySwitch(const std::wstring& arg, Switches& switches) {
    // IsSwitch must have passed arg first, so at least one character follows the dash. Case is
    // folded: -MIN and -min are the same.
    const std::wstring name = Lower(arg.substr(1));
    if (name == L"min") switches.minimized = true;
    else if (name == L"e") switches.extract = true;
    else if (name == L"o") switches.overwrite = true;
    else if (name == L"q") switches.quiet = true;
    else if (name == L"?" || name == L"h") switches.help = true;
    else return false;
    return true;
}

// All of text, in as many writes as the handle takes (a pipe may take part of it);
// false when it cannot be written.
bool WriteTo(DWORD which, const std::wstring& text) {
    const HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    const std::string bytes = Utf8(text);
    for (size_t done = 0; done < bytes.size();) {
        DWORD written = 0;
        // At most 1 MiB a write, which also keeps the count within a DWORD.
        const DWORD part = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        // A write that succeeds but takes nothing counts as failure, or the loop would never end.
        if (!::WriteFile(handle, bytes.data() + done, part, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

// The quiet report. Without a standard error to take it, the debugger's output still
// gets it: a report is never dropped without a trace.
void WriteQuietReport(const std::wstring& text) {
    if (!WriteTo(STD_ERROR_HANDLE, text + L"\r\n")) ::OutputDebugStringW((L"tolvane_unpack: " + text).c_str());
}

std::wstring CurrentFolder() {
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        // When the path fits, the result is its length without the terminator, so it is less than
        // the buffer's size; otherwise it is the size needed, terminator included. A 300-character
        // folder gives 301 against MAX_PATH's 260, and the second call then returns 300. It loops
        // because the folder may change between calls.
        const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
        if (length < folder.size()) {
            folder.resize(length);
            return folder;
        }
        folder.resize(length);
    }
}

// Cuts the list at maxLines and counts the rest: 30 problems with a limit of 25 give 25 lines and
// "... and 5 more". A limit equal to the number of problems cuts nothing.
std::wstring ProblemText(const std::wstring& input, const Report& report, size_t maxLines) {
    std::wstring text = (report.inputRefused ? L"Could not unpack " : L"Problems unpacking ") + input + L":";
    for (size_t i = 0; i < report.problems.size() && i < maxLines; ++i) text += L"\r\n" + report.problems[i].Line();
    if (report.problems.size() > maxLines)
        text += L"\r\n... and " + std::to_wstring(report.problems.size() - maxLines) + L" more";
    return text;
}

int ReportUsageError(const std::wstring& error, bool quiet) {
    if (quiet)
        WriteQuietReport(error + L"\r\n" + UsageText());
    else
        ShowErrorMessage(error + L"\r\n\r\n" + UsageText());
    return kExitUsage;
}

// Works on the raw arguments because a failed parse hands back no switches, and finds -q even
// after the argument that stopped the parse.
bool QuietRequested(const std::vector<std::wstring>& args) {
    for (const std::wstring& arg : args)
        if (Lower(arg) == L"-q") return true;
    return false;
}

}  // namespace

// On success switches is set and error is empty; on failure only error is set. Switches and input
// may come in any order.
ParsedArguments ParseArguments(const std::vector<std::wstring>& args) {
    ParsedArguments parsed;
    Switches switches;
    for (const std::wstring& arg : args) {
        if (IsSwitch(arg)) {
            if (!ApplySwitch(arg, switches)) {
                parsed.error = L"Unknown switch " + arg + L".";
                return parsed;
            }
        } else if (!switches.input.empty()) {
            parsed.error = L"More than one input given: " + switches.input + L" and " + arg + L".";
            return parsed;
        } else if (arg.empty()) {
            // An empty input stands for "none given yet" in the checks here, so an empty name
            // cannot be stored as one.
            parsed.error = L"The input's name is empty.";
            return parsed;
        } else {
            switches.input = arg;
        }
    }
    // Help needs neither -e nor an input, but an unknown switch or a second input has already
    // failed above, even next to -?.
    if (!switches.help) {
        if (!switches.extract) parsed.error = L"Nothing to do: -e (extract) is missing.";
        else if (switches.input.empty()) parsed.error = L"No input file given.";
        if (!parsed.error.empty()) return parsed;
    }
    parsed.switches = switches;
    return parsed;
}

std::wstring UsageText() {
    return L"Usage: tolvane_unpack [-min] -e [-o] [-q] input\r\n"
           L"Unpacks a zip archive, or every uuencoded file in a text file, into the current folder.\r\n"
           L"  -min  unattended: no message when everything went well\r\n"
           L"  -e    extract (required)\r\n"
           L"  -o    overwrite existing files (otherwise they are kept and reported)\r\n"
           L"  -q    quiet: report problems on standard error instead of a message box\r\n"
           L"  -?    show this text\r\n"
           L"Exit code: 0 all extracted, 1 some parts failed, 2 input not usable, 3 wrong command line.";
}

namespace {

int Run(const std::vector<std::wstring>& args) {
    const ParsedArguments parsed = ParseArguments(args);
    if (!parsed.switches) return ReportUsageError(parsed.error, QuietRequested(args));
    const Switches& switches = *parsed.switches;
    if (switches.help) {
        if (switches.quiet)
            WriteTo(STD_OUTPUT_HANDLE, UsageText() + L"\r\n");
        else
            ShowPlainMessage(UsageText());
        return kExitOk;
    }

    UnpackOptions options;
    options.overwrite = switches.overwrite;
    const Report report = Unpack(switches.input, CurrentFolder(), options);
    // -min silences only this success message; problems are still reported below.
    if (report.Clean()) {
        if (!switches.minimized && !switches.quiet)
            ShowPlainMessage(std::to_wstring(report.extracted) + L" file(s) extracted from " + switches.input + L".");
        return kExitOk;
    }
    // Standard error gets the full list, the box only its first kMaxLinesInBox problems.
    if (switches.quiet)
        WriteQuietReport(ProblemText(switches.input, report, report.problems.size()));
    else
        ShowErrorMessage(ProblemText(switches.input, report, kMaxLinesInBox));
    return report.inputRefused ? kExitInputRefused : kExitSomeFailed;
}

}  // namespace

int RunFrontEnd(const std::vector<std::wstring>& args) {
    try {
        return Run(args);
    } catch (...) {
        // Out of memory while reporting, say: a short line still says what failed.
        const std::wstring text = L"tolvane_unpack failed: " + FailureText();
        // Run's parsed switches are gone once it has thrown, so the arguments are searched again.
        if (QuietRequested(args))
            WriteQuietReport(text);
        else
            ShowErrorMessage(text);
        return kExitSomeFailed;
    }
}

}  // namespace tolvane::unpack
