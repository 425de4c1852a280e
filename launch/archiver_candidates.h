#pragma once
// Where the archiver is looked for at start-up, in order of preference within a drive:
// two paths from a drive's root, then two bare file names (a drive's current folder, and
// the search path for programs by file name).

#include <string>
#include <vector>

namespace tolvane {

inline std::vector<std::wstring> ArchiverCandidates() {
    return {
        L"\\Program Files\\WinZip\\WINZIP32.EXE",
        L"\\Win32App\\Winzip\\Winzip32.exe",
        L"Winzip32.exe",
        L"Winzip.exe",
    };
}

}  // namespace tolvane
