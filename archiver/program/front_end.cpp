#include "archiver/program/front_end.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "archiver/base/current_failure.h"
#include "archiver/input/extract_input.h"
#include "archiver/password/password_chain.h"
#include "archiver/password/password_prompt.h"
#include "archiver/password/password_store.h"
#include "archiver/program/failure_text.h"
#include "archiver/program/input_origin.h"
#include "archiver/program/reporter.h"

namespace tolvane::archiver::program {
namespace {

// Changes only A to Z, which is enough for switch names and does not depend on the locale.
std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

// A lone "-" is not a switch and so is taken as an input name.
bool IsSwitch(const std::wstring& arg) { return arg.size() > 1 && arg[0] == L'-'; }

// -s<password>, as peers' command lines have it: the password keeps its case.
bool IsPasswordSwitch(const std::wstring& arg) { return IsSwitch(arg) && (arg[1] == L's' || arg[1] == L'S'); }

// Sets the switch arg names; false when there is no such switch.
bool ApplySwitch(const std::wstring& arg, Switches& switches) {
    // Tested before the names, so whatever starts with -s is a password: "-skip" gives the
    // password "kip". A new switch therefore cannot begin with s.
    if (IsPasswordSwitch(arg)) {
        switches.password = arg.substr(2);
        return true;
    }
    // The whole name has to match, so switches cannot be joined: "-eo" is unknown, not -e with -o.
    const std::wstring name = Lower(arg.substr(1));
    if (name == L"min") switches.minimized = true;
    else if (name == L"e") switches.extract = true;
    else if (name == L"o") switches.overwrite = true;
    else if (name == L"q") switches.quiet = true;
    else if (name == L"?" || name == L"h") switches.help = true;
    else return false;
    return true;
}

// Whether the arguments may be repeated in a message. Not with a password among them: one
// with a blank in it, not quoted, comes apart into arguments that read as an input or a
// switch, and messages go to the log.
bool MayRepeatArguments(const std::vector<std::wstring>& args) {
    return std::none_of(args.begin(), args.end(), IsPasswordSwitch);
}

bool IsExistingFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring CurrentFolder() {
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
        // When the name fits, the result leaves out the NUL; otherwise it is the size needed with
        // the NUL. A folder of 300 characters first returns 301, the buffer grows to 301, and the
        // second call returns 300. A failed call returns 0, which gives an empty string.
        if (length < folder.size()) {
            folder.resize(length);
            return folder;
        }
        folder.resize(length);
    }
}

}  // namespace

// Stops at the first fault. The switches are copied into the result only at the very end, so it
// holds either switches or a problem, and Run relies on that when it reads the problem.
ParsedArguments ParseArguments(const std::vector<std::wstring>& args) {
    ParsedArguments parsed;
    Switches switches;
    // Worked out over the whole list before the loop, since a password switch may stand after the
    // argument at fault.
    const bool repeat = MayRepeatArguments(args);
    for (const std::wstring& arg : args) {
        if (IsSwitch(arg)) {
            if (!ApplySwitch(arg, switches)) {
                parsed.problem = {CommandLineFault::UnknownSwitch, repeat ? arg : L""};
                return parsed;
            }
            // "-s secret": the password would be taken for the input, and named in reports.
            if (IsPasswordSwitch(arg) && arg.size() == 2) {
                parsed.problem = {CommandLineFault::PasswordSwitchAlone};
                return parsed;
            }
        } else if (!switches.input.empty()) {
            // An unquoted "-sred fish a.zip" arrives as "-sred", "fish" and "a.zip". Here "fish"
            // would be the input and "a.zip" the second one, so neither is named: "fish" is part
            // of the password.
            parsed.problem = repeat ? CommandLineProblem{CommandLineFault::MoreThanOneInput, switches.input, arg}
                                    : CommandLineProblem{CommandLineFault::MoreThanOneInput};
            return parsed;
        } else if (arg.empty()) {
            // A non-empty switches.input is the sign that an input was seen, so an empty name
            // cannot be let through: it would look like no input at all.
            parsed.problem = {CommandLineFault::EmptyInputName};
            return parsed;
        } else {
            switches.input = arg;
        }
    }
    // Help needs neither -e nor an input, but faults found in the loop still count: "-? -x" is
    // reported as an unknown switch.
    if (!switches.help) {
        // Tested before the input, so an empty command line is told that -e is missing.
        if (!switches.extract) parsed.problem = {CommandLineFault::ExtractMissing};
        else if (switches.input.empty()) parsed.problem = {CommandLineFault::NoInput};
        if (parsed.problem) return parsed;
    }
    parsed.switches = switches;
    return parsed;
}

std::wstring UsageText() {
    return L"Usage: tolvane_unpack [-min] -e [-o] [-q] [-s<password>] input\r\n"
           L"Unpacks a zip archive, or every uuencoded file in a text file, into the current folder.\r\n"
           L"  -min  unattended: no message when everything went well; problems go to the report\r\n"
           L"        window, which gathers the reports of every run and never stops one\r\n"
           L"  -e    extract (required)\r\n"
           L"  -o    overwrite existing files (otherwise they are kept and reported)\r\n"
           L"  -q    quiet: report problems on standard error instead of a message box, and never ask\r\n"
           L"        for a password\r\n"
           L"  -s<password>  the password of encrypted entries, tried before remembered ones and\r\n"
           L"        before asking; no report ever shows it\r\n"
           L"  -?    show this text\r\n"
           L"Exit code: 0 all extracted, 1 some parts failed, 2 input not usable, 3 wrong command line,\r\n"
           L"4 the program cannot run on this Windows.";
}

// Used where no parsed input can be relied on. A name is returned only if it is the single
// argument that is not a switch and a file of that name exists; otherwise the result is empty.
// With "-sred fish a.zip" there are two such arguments, so none is named.
std::wstring InputNamedBy(const std::vector<std::wstring>& args) {
    std::vector<std::wstring> named;
    std::copy_if(args.begin(), args.end(), std::back_inserter(named),
                 [](const std::wstring& arg) { return !IsSwitch(arg); });
    return named.size() == 1 && IsExistingFile(named[0]) ? named[0] : std::wstring();
}

namespace {

int Run(const std::vector<std::wstring>& args, Reporter& reporter, password::PasswordStore& remembered,
        password::PasswordPrompt& prompt) {
    const ParsedArguments parsed = ParseArguments(args);
    if (!parsed.switches) {
        reporter.Failed(InputNamedBy(args), TextOf(*parsed.problem) + L"\r\n\r\n" + UsageText());
        return kExitUsage;
    }
    const Switches& switches = *parsed.switches;
    if (switches.help) {
        reporter.Help(UsageText());
        return kExitOk;
    }

    ExtractOptions options;
    options.overwrite = switches.overwrite;
    // With -q nobody is asked: -s and the remembered passwords are all there is.
    password::PasswordChain passwords(switches.input, switches.password, &remembered,
                                      switches.quiet ? nullptr : &prompt);
    options.passwords = &passwords;
    // A copy Tolvane joined from several message files is read as those files.
    if (const std::optional<InputOrigin> origin = ToldOrigin(switches.input))
        for (const GroupFile& file : origin->group) options.parts.push_back(file.part);
    const std::wstring targetFolder = CurrentFolder();
    const Report report = input::ExtractInput(switches.input, targetFolder, options);
    reporter.Unpacked(switches.input, targetFolder, report);
    if (report.Clean()) return kExitOk;
    return report.inputRefused ? kExitInputRefused : kExitSomeFailed;
}

}  // namespace

int RunFrontEnd(const std::vector<std::wstring>& args) {
    password::RegistryPasswordStore remembered;
    const std::unique_ptr<password::PasswordPrompt> prompt = password::MakeDialogPrompt();
    return RunFrontEnd(args, remembered, *prompt);
}

int RunFrontEnd(const std::vector<std::wstring>& args, password::PasswordStore& remembered,
                password::PasswordPrompt& prompt) {
    const std::unique_ptr<Reporter> reporter = MakeReporter(ChooseReporter(args));
    try {
        return Run(args, *reporter, remembered, prompt);
    } catch (...) {
        // Out of memory while reporting, say: a short line still says what failed.
        reporter->Failed(InputNamedBy(args), ProgramFailedText(CurrentFailure()));
        return kExitSomeFailed;
    }
}

}  // namespace tolvane::archiver::program
