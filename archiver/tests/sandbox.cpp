#include "archiver/tests/sandbox.h"

#include <windows.h>

#include "archiver/input/extract_input.h"
#include "archiver/program/failure_text.h"
#include "common/handles.h"

namespace tolvane::archiver::testing {
namespace {

using tolvane::testing::ReadBytes;
using tolvane::testing::Utf8;

// Adds what lies under root\relative to tree, with keys relative to root. The "\\?\" prefix turns
// off path normalisation, so root must be absolute and written with backslashes.
void Walk(const std::wstring& root, const std::wstring& relative, Tree& tree) {
    // The long-path form, so deep trees made by the long-path tests can be read back.
    const std::wstring folder = L"\\\\?\\" + root + (relative.empty() ? L"" : L"\\" + relative);
    WIN32_FIND_DATAW entry;
    FindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    // A folder that can't be listed adds nothing, so a missing root gives the same empty tree as
    // an empty one.
    if (!find) return;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = relative.empty() ? name : relative + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Folders get a key of their own, so that an empty one left behind shows too.
            tree[path + L"\\"] = "";
            Walk(root, path, tree);
        } else {
            tree[path] = ReadBytes(folder + L"\\" + name);
        }
    } while (::FindNextFileW(find.get(), &entry));
}

}  // namespace

Tree Snapshot(const std::wstring& root) {
    Tree tree;
    Walk(root, L"", tree);
    return tree;
}

Sandbox::Sandbox() {
    tolvane::testing::MakeDir(out());
    tolvane::testing::MakeDir(dir_ / L"out2");
    tolvane::testing::WriteBytes(dir_ / L"out2\\keep.txt", "sibling folder\n");
    tolvane::testing::WriteBytes(dir_ / L"outside.txt", "beside the working folder\n");
}

Report Sandbox::Extract(std::string_view inputBytes, bool overwrite) const {
    tolvane::testing::WriteBytes(input(), inputBytes);
    ExtractOptions options;
    options.overwrite = overwrite;
    return input::ExtractInput(input(), out(), options);
}

Tree Sandbox::Outside() const {
    Tree tree = Snapshot(root());
    std::erase_if(tree,
                  [](const auto& item) { return item.first.rfind(L"out\\", 0) == 0 || item.first == L"input.bin"; });
    return tree;
}

std::wstring WinePathOf(const std::string& unixPath) {
    // "/tmp/a" becomes "Z:\tmp\a".
    std::wstring path = L"Z:" + tolvane::testing::Wide(unixPath);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

std::string ProblemsText(const Report& report) {
    std::string text = report.inputRefused ? "input refused\n" : "";
    for (const Problem& problem : report.problems) text += Utf8(program::Worded(problem).Line()) + "\n";
    return text;
}

}  // namespace tolvane::archiver::testing
