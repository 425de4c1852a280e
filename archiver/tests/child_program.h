#pragma once
// tolvane_archiver.exe run as a child process, as Tolvane runs it, with its standard output
// and error read.

#include <windows.h>

#include <functional>
#include <string>

namespace tolvane::archiver::testing {

struct ChildResult {
    DWORD exitCode = 0xDEADBEEF;
    std::string out;
    std::string err;
};

// Called again and again while the child runs (at least every 50 ms, and whenever this
// thread has messages), with the child's process id: a GUI test handles its messages and
// answers the child's boxes there.
using WhileRunning = std::function<void(DWORD processId)>;

// arguments: the command line after the program's quoted path. folder: its working folder.
ChildResult RunUnpack(const std::wstring& arguments, const std::wstring& folder, const WhileRunning& whileRunning = {});

}  // namespace tolvane::archiver::testing
