// small_files_bench FOLDER
// What each file of a folder of many small files costs under this system, step by step:
// the listing alone (with short names, as FindFirstFileW lists, and without), an open
// and close, the detector as it is called with a path only (it asks for the size, then
// reads until a read gives nothing), and as the extraction run calls it (with the size
// from the listing); then a lookup of a name the folder does not hold. Prints
// "name=microseconds", per file unless said otherwise, the best of three rounds.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/handles.h"
#include "common/messages.h"
#include "common/paths.h"
#include "extraction/uu_detector.h"

namespace {

struct Entry {
    std::wstring path;
    std::uint64_t size;
};

// With short names or without (Wine makes one up for every long name it lists).
std::vector<Entry> List(const std::wstring& folder, bool shortNames = false) {
    std::vector<Entry> entries;
    WIN32_FIND_DATAW found;
    const tolvane::FindHandle find(::FindFirstFileExW(tolvane::JoinPath(folder, L"*.*").c_str(),
                                                      shortNames ? FindExInfoStandard : FindExInfoBasic, &found,
                                                      FindExSearchNameMatch, nullptr,
                                                      shortNames ? 0 : FIND_FIRST_EX_LARGE_FETCH));
    if (!find) return entries;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        entries.push_back({tolvane::JoinPath(folder, found.cFileName),
                           (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow});
    } while (::FindNextFileW(find.get(), &found));
    return entries;
}

// The best of three rounds, in microseconds per file.
double PerFile(size_t files, const std::function<void()>& round) {
    double best = 0;
    for (int i = 0; i < 3; ++i) {
        LARGE_INTEGER frequency, start, stop;
        ::QueryPerformanceFrequency(&frequency);
        ::QueryPerformanceCounter(&start);
        round();
        ::QueryPerformanceCounter(&stop);
        const double us = 1e6 * static_cast<double>(stop.QuadPart - start.QuadPart) /
                          static_cast<double>(frequency.QuadPart) / static_cast<double>(files);
        if (i == 0 || us < best) best = us;
    }
    return best;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: small_files_bench FOLDER\n", stderr);
        return 2;
    }
    const std::wstring folder = argv[1];
    tolvane::SetMessageSink([](const tolvane::Message& message) {
        std::fwprintf(stderr, L"message: %ls\n", message.text.c_str());
    });
    const std::vector<Entry> entries = List(folder);
    if (entries.empty()) return 1;
    size_t found = 0;
    std::printf("files=%zu\n", entries.size());
    std::printf("listing_with_short_names_us=%.2f\n", PerFile(entries.size(), [&] { List(folder, true); }));
    std::printf("listing_us=%.2f\n", PerFile(entries.size(), [&] { List(folder); }));
    std::printf("open_close_us=%.2f\n", PerFile(entries.size(), [&] {
                    for (const Entry& e : entries)
                        tolvane::FileHandle(::CreateFileW(e.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
                }));
    std::printf("detector_path_only_us=%.2f\n", PerFile(entries.size(), [&] {
                    for (const Entry& e : entries) found += tolvane::IsUuencodedFile(e.path);
                }));
    std::printf("detector_listed_size_us=%.2f\n", PerFile(entries.size(), [&] {
                    for (const Entry& e : entries) found += tolvane::IsUuencodedFile(e.path, e.size);
                }));
    // A name that is not there, as each new temporary copy or subfolder asks after: Wine
    // searches the whole folder for it in other cases (and, for a name that fits 8.3, under
    // every entry's short name too).
    for (const wchar_t* missing : {L"EXT1A2B.uue", L"a missing long name.uue"}) {
        const std::wstring path = tolvane::JoinPath(folder, missing);
        constexpr int kLookups = 20;
        const double us = PerFile(entries.size(), [&] {
            for (int i = 0; i < kLookups; ++i) found += ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
        });
        const double perLookup = us * static_cast<double>(entries.size()) / kLookups;
        std::printf("missing_name_lookup_us=%.1f (\"%ls\"; %.3f per file in the folder)\n", perLookup, missing,
                    us / kLookups);
    }
    std::printf("uuencoded=%zu\n", found / 6);
    return 0;
}
