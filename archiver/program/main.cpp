// The archiver Tolvane starts for each input, as
//   tolvane_archiver.exe -min -e -o "input"
// in the folder to unpack into. A GUI-subsystem program, so no console window flashes
// up when it starts; see front_end.h for the switches and exit codes. Started as
//   tolvane_archiver.exe -reportwindow
// it is the report window that unattended runs hand their problems to (report_window/).
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "archiver/program/front_end.h"
#include "archiver/report_window/handover.h"
#include "archiver/report_window/report_window.h"
#include "common/system_library.h"

namespace {

using tolvane::LibraryFunction;
using tolvane::LibraryHandle;
using tolvane::LoadSystemLibrary;

struct LocalFreeDeleter {
    void operator()(wchar_t** argv) const { ::LocalFree(argv); }
};

// The arguments after the program's name, split by CommandLineToArgvW. The program does
// not import shell32.dll for it: loading shell32 (and the window libraries it needs) at
// every start costs tens of milliseconds under Wine, more than a small unpacking takes.
// Wine and newer Windows export the function from shcore.dll, which needs none of them;
// shell32.dll has it everywhere.
std::vector<std::wstring> CommandLineArguments() {
    using SplitFunction = LPWSTR*(WINAPI*)(LPCWSTR, int*);
    std::vector<std::wstring> args;
    for (const wchar_t* dll : {L"shcore.dll", L"shell32.dll"}) {
        const LibraryHandle library = LoadSystemLibrary(dll);
        const auto split = library ? LibraryFunction<SplitFunction>(library.get(), "CommandLineToArgvW") : nullptr;
        if (!split) continue;
        int count = 0;
        const std::unique_ptr<wchar_t*, LocalFreeDeleter> argv(split(::GetCommandLineW(), &count));
        for (int i = 1; argv && i < count; ++i) args.emplace_back(argv.get()[i]);
        break;
    }
    return args;
}

// The program runs in the folder it unpacks into, whose files come from the input, and
// loads DLLs late (delay-loaded imports, see CMakeLists.txt): only the system folder may
// supply them. SetDefaultDllDirectories is looked up, as Windows 7 without its update
// lacks it; SetDllDirectory("") at least takes the current folder out of the search.
void LoadDllsFromTheSystemFolderOnly() {
    ::SetDllDirectoryW(L"");
    using SetDirectories = BOOL(WINAPI*)(DWORD);
    const auto setDirectories =
        LibraryFunction<SetDirectories>(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
    if (setDirectories) setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    LoadDllsFromTheSystemFolderOnly();
    const std::vector<std::wstring> args = CommandLineArguments();
    if (args.size() == 1 && args[0] == tolvane::archiver::report_window::kReportWindowSwitch)
        return tolvane::archiver::report_window::RunReportWindow();
    return tolvane::archiver::program::RunFrontEnd(args);
}
