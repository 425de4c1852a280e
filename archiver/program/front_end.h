#pragma once
// The command line and the report to the user: the report window when unattended
// (-min), standard error with the quiet switch, else one message box at the end. The
// reporter is chosen once, from the command line (see reporter.h).

#include <optional>
#include <string>
#include <vector>

namespace tolvane::archiver::password {
class PasswordPrompt;
class PasswordStore;
}  // namespace tolvane::archiver::password

namespace tolvane::archiver::program {

// Exit codes of the archiver.
enum ExitCode : int {
    kExitOk = 0,             // everything was extracted
    kExitSomeFailed = 1,     // some entries or blocks were not extracted
    kExitInputRefused = 2,   // the input could not be used at all
    kExitUsage = 3,          // the command line was wrong
    kExitCannotRun = 4,      // the program could not run: this Windows lacks a function it calls
};

// What is wrong with the archiver's own command line. The arguments at fault are named
// only when they may be repeated: not when a password is among the arguments, since one
// with a blank in it, not quoted, comes apart into pieces that read as an input or a switch.
enum class CommandLineFault {
    UnknownSwitch,        // first: the switch
    PasswordSwitchAlone,  // "-s secret": the password would be taken for the input
    MoreThanOneInput,     // first and second: the two inputs
    EmptyInputName,
    ExtractMissing,
    NoInput,
};

struct CommandLineProblem {
    CommandLineFault fault;
    std::wstring first = {};
    std::wstring second = {};

    bool operator==(const CommandLineProblem&) const = default;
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
    std::optional<CommandLineProblem> problem;
};

// args: the arguments after the program's own name.
ParsedArguments ParseArguments(const std::vector<std::wstring>& args);
std::wstring UsageText();

// The input a report names when no input was unpacked (a wrong command line, a failure of
// the archiver itself): the one argument that is no switch, when it names an existing
// file; else nothing, and the report says "the command line". Never the command line
// itself: it may hold a password, and reports go to a log.
std::wstring InputNamedBy(const std::vector<std::wstring>& args);

// Unpacks as the arguments say into the current folder, reports, gives the exit code.
// Remembered passwords come from the registry and the prompt is the password dialog.
int RunFrontEnd(const std::vector<std::wstring>& args);
// The same with the remembered passwords and the prompt given (tests give their own). With
// -q the prompt is never asked.
int RunFrontEnd(const std::vector<std::wstring>& args, password::PasswordStore& remembered,
                password::PasswordPrompt& prompt);

}  // namespace tolvane::archiver::program
