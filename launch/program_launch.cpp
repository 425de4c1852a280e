#include "launch/program_launch.h"

#include <algorithm>
#include <cwchar>
#include <string_view>

#include "common/messages.h"
#include "common/paths.h"
#include "launch/program_location.h"

namespace tolvane {
namespace {

// The file CreateProcessW is told to run: the program itself when it names an existing
// file, else whatever the search path makes of it. Empty lets the system take the program
// from the command line.
std::wstring FileToRun(const std::wstring& program) {
    if (program.empty() || FileExists(program)) return program;
    return SearchProgramPath(program);
}

void AppendPiece(std::wstring& commandLine, const std::wstring& piece) {
    if (!commandLine.empty()) commandLine += L' ';
    commandLine += piece;
}

std::wstring Quoted(const std::wstring& text) { return L'"' + text + L'"'; }

// The name of a "name=value" string. The drive variables ("=C:=C:\work") have a name
// that starts with "=".
std::wstring_view NameOf(std::wstring_view entry) { return entry.substr(0, entry.find(L'=', 1)); }

bool LessIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_LESS_THAN;
}

bool SameIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The environment block of a started program: the caller's, or with extra set.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const ExtraEnvironment& extra) {
        if (extra.empty()) return;
        wchar_t* const caller = ::GetEnvironmentStringsW();
        block_ = EnvironmentBlockWith(caller, extra);
        if (caller) ::FreeEnvironmentStringsW(caller);
    }
    // For CreateProcessW: null for the caller's environment.
    void* block() { return block_.empty() ? nullptr : block_.data(); }
    DWORD flags() const { return block_.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT; }

private:
    std::wstring block_;
};

// Refusals that may well pass within a moment: the program's file held open by another
// program (a virus scanner reading an archiver just written), the system short of memory
// or resources for a moment, and, under Wine, a new process that ended during its start.
// Wine's CreateProcessW waits until the new process has loaded and reports
// ERROR_INTERNAL_ERROR when it died on the way; on a busy machine a 64-bit start does
// now and then. A missing, unreadable or unfit program is refused at once, every time.
bool MayPassSoon(DWORD error) {
    switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_INTERNAL_ERROR:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::wstring EnvironmentBlockWith(const wchar_t* callerBlock, const ExtraEnvironment& extra) {
    std::vector<std::wstring> entries;
    for (const wchar_t* at = callerBlock; at && *at; at += std::wcslen(at) + 1) {
        const std::wstring_view entry(at);
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const auto& variable) {
            return SameIgnoringCase(NameOf(entry), variable.first);
        });
        if (!replaced) entries.emplace_back(entry);
    }
    for (const auto& [name, value] : extra) entries.push_back(name + L'=' + value);
    // Windows keeps the block sorted and documents that it must be; the drive variables,
    // whose names start with "=", stay first.
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return LessIgnoringCase(NameOf(a), NameOf(b));
    });
    std::wstring block;
    for (const std::wstring& entry : entries) block.append(entry).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

std::wstring SearchProgramPath(const std::wstring& name) { return FindOnSearchPath(name).value_or(name); }

std::wstring BuildCommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments) {
    std::wstring commandLine;
    if (!program.empty()) commandLine = Quoted(program);
    for (const std::wstring& argument : arguments) {
        if (FileOrDirExists(argument))
            AppendPiece(commandLine, Quoted(argument));
        else if (!argument.empty())
            AppendPiece(commandLine, argument);
    }
    return commandLine;
}

KernelHandle LaunchProgram(const std::wstring& program, const std::wstring& workDir,
                           const std::vector<std::wstring>& arguments, int showMode,
                           const BeforeStartFailureMessage& beforeFailureMessage, const ExtraEnvironment& extra) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showMode);
    PROCESS_INFORMATION process{};

    // The archiver may have to ask for a password while the user works elsewhere: let the
    // program started here bring its prompt forward (it may, since the user started it).
    ::AllowSetForegroundWindow(ASFW_ANY);
    const std::wstring file = FileToRun(program);
    const std::wstring commandLine = BuildCommandLine(program, arguments);
    ChildEnvironment environment(extra);
    const auto start = [&] {
        // CreateProcessW may write into its command line, so each call gets a writable copy.
        std::wstring writable = commandLine;
        return ::CreateProcessW(file.empty() ? nullptr : file.c_str(), writable.data(), nullptr, nullptr, FALSE,
                                environment.flags(), environment.block(), workDir.empty() ? nullptr : workDir.c_str(),
                                &startup, &process);
    };
    BOOL started = start();
    if (!started && MayPassSoon(::GetLastError())) {
        ::Sleep(kStartRetryPauseMs);
        started = start();
    }
    if (!started) {
        if (beforeFailureMessage) beforeFailureMessage();
        ShowErrorMessage(L"The program " + program + L" was not executed");
        return KernelHandle();
    }
    KernelHandle thread(process.hThread);
    return KernelHandle(process.hProcess);
}

DWORD LaunchProgramAndWait(const std::wstring& program, const std::wstring& workDir,
                           const std::vector<std::wstring>& arguments,
                           const BeforeStartFailureMessage& beforeFailureMessage, const ExtraEnvironment& extra) {
    const KernelHandle process =
        LaunchProgram(program, workDir, arguments, SW_SHOWMINNOACTIVE, beforeFailureMessage, extra);
    if (!process) return kProgramNotStarted;
    ::WaitForSingleObject(process.get(), INFINITE);
    DWORD exitCode = 0;
    if (!::GetExitCodeProcess(process.get(), &exitCode)) return kProgramNotStarted;
    return exitCode;
}

}  // namespace tolvane
