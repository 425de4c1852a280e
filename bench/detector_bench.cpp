// detector_bench REPEATS FILE...
// Scans the FILEs one after another with IsUuencodedFile, REPEATS times over, and prints
// the fastest round's time for all of them, the answers (how many said yes) and the
// process's peak working set, one "name=value" per line.

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "common/messages.h"
#include "extraction/uu_detector.h"

namespace {

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

unsigned long long FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fputs("usage: detector_bench REPEATS FILE...\n", stderr);
        return 2;
    }
    const int repeats = std::max(1, _wtoi(argv[1]));
    const std::vector<std::wstring> paths(argv + 2, argv + argc);
    // No message box may wait for a person here.
    tolvane::SetMessageSink([](const tolvane::Message& message) {
        std::fwprintf(stderr, L"message: %ls\n", message.text.c_str());
    });

    unsigned long long bytes = 0;
    for (const std::wstring& path : paths) bytes += FileSize(path);
    double best = 0;
    int answers = 0;
    for (int i = 0; i < repeats; ++i) {
        answers = 0;
        LARGE_INTEGER start, stop;
        ::QueryPerformanceCounter(&start);
        for (const std::wstring& path : paths) answers += tolvane::IsUuencodedFile(path) ? 1 : 0;
        ::QueryPerformanceCounter(&stop);
        const double seconds = Seconds(start, stop);
        if (i == 0 || seconds < best) best = seconds;
    }

    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    std::printf("bytes=%llu\nseconds=%.6f\nanswer=%d\npeak_working_set=%llu\n", bytes, best, answers,
                static_cast<unsigned long long>(counters.PeakWorkingSetSize));
    return 0;
}
