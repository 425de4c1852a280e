#pragma once
// A fresh folder per test with a working folder "out" to unpack into and, around it,
// things a hostile input might reach: a sibling "out2" (same prefix), a file beside
// "out". Snapshots show what changed, inside and outside.

#include <map>
#include <string>
#include <string_view>

#include "archiver/base/report.h"
#include "tests/support/test_support.h"

namespace tolvane::archiver::testing {

// Relative path -> contents of every file under root; folders end in "\" with no contents.
using Tree = std::map<std::wstring, std::string>;
Tree Snapshot(const std::wstring& root);

class Sandbox {
public:
    Sandbox();

    const std::wstring& root() const { return dir_.path(); }
    std::wstring out() const { return dir_ / L"out"; }
    std::wstring input() const { return dir_ / L"input.bin"; }

    // Writes the input beside "out" and unpacks it into "out".
    Report Extract(std::string_view inputBytes, bool overwrite = false) const;
    Tree Inside() const { return Snapshot(out()); }
    // Everything of the sandbox except "out" with its contents and the input.
    Tree Outside() const;

private:
    tolvane::testing::TempDir dir_;
};

// The Windows path Wine gives a Unix path: drive Z is the Unix root.
std::wstring WinePathOf(const std::string& unixPath);

// The report's problems, one per line, for failure messages.
std::string ProblemsText(const Report& report);

}  // namespace tolvane::archiver::testing
