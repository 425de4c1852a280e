// plain_files_loop FOLDER
// What the file calls of a run over FOLDER cost under this system by themselves: the
// folder listed as the run lists it, then each file opened as the detector opens it, its
// first block read and the file closed, one after another. Prints the files and the
// milliseconds it took, as "name=value" lines. The floor for a run's look at files
// without attachments: the run does this and decides on what it read.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/handles.h"
#include "common/paths.h"

namespace {

std::vector<std::wstring> ListFiles(const std::wstring& folder) {
    std::vector<std::wstring> paths;
    WIN32_FIND_DATAW found;
    const tolvane::FindHandle find(::FindFirstFileExW(tolvane::JoinPath(folder, L"*.*").c_str(), FindExInfoBasic,
                                                      &found, FindExSearchNameMatch, nullptr,
                                                      FIND_FIRST_EX_LARGE_FETCH));
    if (!find) return paths;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            paths.push_back(tolvane::JoinPath(folder, found.cFileName));
    } while (::FindNextFileW(find.get(), &found));
    return paths;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: plain_files_loop FOLDER\n", stderr);
        return 2;
    }
    const ULONGLONG start = ::GetTickCount64();
    const std::vector<std::wstring> paths = ListFiles(argv[1]);
    static char block[4096];
    std::size_t read = 0;
    for (const std::wstring& path : paths) {
        const tolvane::FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                                                     nullptr));
        DWORD got = 0;
        if (file && ::ReadFile(file.get(), block, sizeof block, &got, nullptr)) ++read;
    }
    std::printf("files=%zu\nread=%zu\nloop_ms=%llu\n", paths.size(), read, ::GetTickCount64() - start);
    return 0;
}
