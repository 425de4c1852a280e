#pragma once
// The command line and the report to the user: the report window when unattended
// (-min), standard error with the quiet switch, else one message box at the end. The
// reporter is chosen once, from the command line (see reporter.h).

#include <optional>
#include <string>
#include <vector>

namespace tolvane::unpack {

// Exit codes of tolvane_unpack.
enum ExitCode : int {
    kExitOk = 0,             // everything was extracted
    kExitSomeFailed = 1,     // some entries or blocks were not extracted
    kExitInputRefused = 2,   // the input could not be used at all
    kExitUsage = 3,          // the command line was wrong
};

struct Switches {
    bool minimized = false;  // -min: unattended; no box on success, problems to the report window
    bool extract = false;    // -e
    bool overwrite = false;  // -o
    bool quiet = false;      // -q: problems to standard error, never a box
    bool help = false;       // -? or -h
    std::optional<std::wstring> password;  // -s<password>: tried first on encrypted entries
    std::wstring input;
};

struct ParsedArguments {
    std::optional<Switches> switches;  // empty when the command line is wrong
    std::wstring error;
};

// args: the arguments after the program's own name.
ParsedArguments ParseArguments(const std::vector<std::wstring>& args);
std::wstring UsageText();

// Unpacks as the arguments say into the current folder, reports, gives the exit code.
int RunFrontEnd(const std::vector<std::wstring>& args);

}  // namespace tolvane::unpack
