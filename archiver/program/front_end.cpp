#include "archiver/program/front_end.h"

#include <windows.h>

#include <memory>

#include "archiver/unpack/failure_text.h"
#include "archiver/password/password_chain.h"
#include "archiver/program/reporter.h"
#include "archiver/unpack/unpack.h"
#include "common/utf8.h"

namespace tolvane::unpack {
namespace {

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

bool IsSwitch(const std::wstring& arg) { return arg.size() > 1 && arg[0] == L'-'; }

// Sets the switch arg names; false when there is no such switch.
bool ApplySwitch(const std::wstring& arg, Switches& switches) {
    // -s<password>, as peers' command lines have it: the password keeps its case.
    if (arg[1] == L's' || arg[1] == L'S') {
        switches.password = arg.substr(2);
        return true;
    }
    const std::wstring name = Lower(arg.substr(1));
    if (name == L"min") switches.minimized = true;
    else if (name == L"e") switches.extract = true;
    else if (name == L"o") switches.overwrite = true;
    else if (name == L"q") switches.quiet = true;
    else if (name == L"?" || name == L"h") switches.help = true;
    else return false;
    return true;
}

std::wstring CurrentFolder() {
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
        if (length < folder.size()) {
            folder.resize(length);
            return folder;
        }
        folder.resize(length);
    }
}

}  // namespace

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
            parsed.error = L"The input's name is empty.";
            return parsed;
        } else {
            switches.input = arg;
        }
    }
    if (!switches.help) {
        if (!switches.extract) parsed.error = L"Nothing to do: -e (extract) is missing.";
        else if (switches.input.empty()) parsed.error = L"No input file given.";
        if (!parsed.error.empty()) return parsed;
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
           L"        before asking\r\n"
           L"  -?    show this text\r\n"
           L"Exit code: 0 all extracted, 1 some parts failed, 2 input not usable, 3 wrong command line.";
}

namespace {

int Run(const std::vector<std::wstring>& args, Reporter& reporter) {
    const ParsedArguments parsed = ParseArguments(args);
    if (!parsed.switches) {
        reporter.Failed(parsed.error + L"\r\n\r\n" + UsageText());
        return kExitUsage;
    }
    const Switches& switches = *parsed.switches;
    if (switches.help) {
        reporter.Help(UsageText());
        return kExitOk;
    }

    UnpackOptions options;
    options.overwrite = switches.overwrite;
    RegistryPasswordStore remembered;
    // With -q nobody is asked: -s and the remembered passwords are all there is.
    const std::unique_ptr<PasswordPrompt> prompt = switches.quiet ? nullptr : MakeDialogPrompt();
    PasswordChain passwords(switches.input, switches.password, &remembered, prompt.get());
    options.passwords = &passwords;
    const std::wstring targetFolder = CurrentFolder();
    const Report report = Unpack(switches.input, targetFolder, options);
    reporter.Unpacked(switches.input, targetFolder, report);
    if (report.Clean()) return kExitOk;
    return report.inputRefused ? kExitInputRefused : kExitSomeFailed;
}

}  // namespace

int RunFrontEnd(const std::vector<std::wstring>& args) {
    const std::unique_ptr<Reporter> reporter = MakeReporter(ChooseReporter(args));
    try {
        return Run(args, *reporter);
    } catch (...) {
        // Out of memory while reporting, say: a short line still says what failed.
        reporter->Failed(L"tolvane_unpack failed: " + FailureText());
        return kExitSomeFailed;
    }
}

}  // namespace tolvane::unpack
