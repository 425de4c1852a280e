#pragma once
// What one unpacking run did: how many files it wrote and every problem, one line each,
// in the order met.

#include <string>
#include <vector>

namespace tolvane::unpack {

struct UnpackOptions {
    bool overwrite = false;  // replace existing files; otherwise keep them and report
};

struct Report {
    unsigned extracted = 0;
    // The input as a whole could not be used (unreadable, unknown kind, refused archive).
    bool inputRefused = false;
    std::vector<std::wstring> problems;

    void Add(const std::wstring& name, const std::wstring& reason) {
        problems.push_back((name.empty() ? std::wstring(L"(empty name)") : name) + L": " + reason);
    }
    bool Clean() const { return problems.empty() && !inputRefused; }
};

}  // namespace tolvane::unpack
