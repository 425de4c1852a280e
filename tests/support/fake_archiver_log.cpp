/*
 * Reads back the key=value lines that record the fake archiver's starts: the recording is pointed
 * at a file, each line is parsed into a FakeArchiverRun, and a recorded command line is split on
 * demand.
 */
#include "tests/support/fake_archiver_log.h"

#include <shellapi.h>

#include <sstream>

#include "common/paths.h"
#include "tests/support/test_support.h"

namespace tolvane::testing {

std::vector<std::wstring> FakeArchiverRun::Arguments() const {
    std::vector<std::wstring> arguments;
    // CommandLineToArgvW answers an empty string with the running program's own path, which would
    // pass for a recorded argument.
    if (commandLine.empty()) return arguments;
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(commandLine.c_str(), &count);
    if (!argv) return arguments;
    for (int i = 0; i < count; ++i) arguments.emplace_back(argv[i]);
    ::LocalFree(argv);
    return arguments;
}

FakeArchiverLog::FakeArchiverLog(std::wstring logPath)
    : path_(std::move(logPath)), env_(L"TOLVANE_FAKE_ARCHIVER_LOG", path_) {}

std::vector<FakeArchiverRun> FakeArchiverLog::runs() const {
    // ReadBytes throws when the file is missing, which here just means no start so far.
    if (!FileExists(path_)) return {};
    return ParseFakeArchiverLog(ReadBytes(path_));
}

std::vector<FakeArchiverRun> ParseFakeArchiverLog(const std::string& utf8) {
    std::vector<FakeArchiverRun> runs;
    std::istringstream lines(utf8);
    std::string line;
    while (std::getline(lines, line)) {
        // Cuts at the first equals sign, so cmdline=x.exe -o=a keeps -o=a in its value.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        // A cmdline line opens a record and later keys fill the last one; those before the first
        // cmdline are dropped.
        if (key == "cmdline") runs.emplace_back().commandLine = Wide(value);
        if (runs.empty()) continue;
        if (key == "cwd") runs.back().workDir = Wide(value);
        if (key == "flags") runs.back().flags = static_cast<DWORD>(std::stoul(value));
        if (key == "show") runs.back().show = std::stoi(value);
        if (key == "inputcopy") runs.back().inputCopy = Wide(value);
        if (key == "inputoriginal") runs.back().inputOriginal = Wide(value);
    }
    return runs;
}

}  // namespace tolvane::testing
