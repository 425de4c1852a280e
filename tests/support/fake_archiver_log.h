#pragma once
// Reading what fake_archiver.exe recorded: one entry per start, in start order.

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/scoped_env.h"

namespace tolvane::testing {

struct FakeArchiverRun {
    std::wstring commandLine;
    std::wstring workDir;
    DWORD flags = 0;
    int show = -1;
    std::wstring inputCopy;      // TOLVANE_INPUT_COPY, empty when unset
    std::wstring inputOriginal;  // TOLVANE_INPUT_ORIGINAL, empty when unset

    // The command line split the way the C runtime splits it.
    std::vector<std::wstring> Arguments() const;
};

// Points TOLVANE_FAKE_ARCHIVER_LOG at logPath while it lives; runs() reads the records
// written so far (none when the file does not exist).
class FakeArchiverLog {
public:
    explicit FakeArchiverLog(std::wstring logPath);

    const std::wstring& path() const { return path_; }
    std::vector<FakeArchiverRun> runs() const;

private:
    std::wstring path_;
    ScopedEnv env_;
};

std::vector<FakeArchiverRun> ParseFakeArchiverLog(const std::string& utf8);

}  // namespace tolvane::testing
