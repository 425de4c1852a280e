#include "launch/program_launch.h"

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

}  // namespace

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
                           const BeforeStartFailureMessage& beforeFailureMessage) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showMode);
    PROCESS_INFORMATION process{};

    // The archiver may have to ask for a password while the user works elsewhere: let the
    // program started here bring its prompt forward (it may, since the user started it).
    ::AllowSetForegroundWindow(ASFW_ANY);
    const std::wstring file = FileToRun(program);
    // CreateProcessW may write into its command line, so it gets a writable copy.
    std::wstring commandLine = BuildCommandLine(program, arguments);
    const BOOL started = ::CreateProcessW(file.empty() ? nullptr : file.c_str(), commandLine.data(), nullptr, nullptr,
                                          FALSE, 0, nullptr, workDir.empty() ? nullptr : workDir.c_str(), &startup,
                                          &process);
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
                           const BeforeStartFailureMessage& beforeFailureMessage) {
    const KernelHandle process = LaunchProgram(program, workDir, arguments, SW_SHOWMINNOACTIVE, beforeFailureMessage);
    if (!process) return kProgramNotStarted;
    ::WaitForSingleObject(process.get(), INFINITE);
    DWORD exitCode = 0;
    if (!::GetExitCodeProcess(process.get(), &exitCode)) return kProgramNotStarted;
    return exitCode;
}

}  // namespace tolvane
