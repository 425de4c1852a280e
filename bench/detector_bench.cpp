// detector_bench FILE [REPEATS]
// Scans FILE with IsUuencodedFile REPEATS times (3 unless given) and prints the best time,
// the answer and the process's peak working set, one "name=value" per line.

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>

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
    if (argc < 2) {
        std::fputs("usage: detector_bench FILE [REPEATS]\n", stderr);
        return 2;
    }
    const std::wstring path = argv[1];
    const int repeats = argc > 2 ? std::max(1, _wtoi(argv[2])) : 3;
    // No message box may wait for a person here.
    tolvane::SetMessageSink([](const tolvane::Message& message) {
        std::fwprintf(stderr, L"message: %ls\n", message.text.c_str());
    });

    double best = 0;
    bool answer = false;
    for (int i = 0; i < repeats; ++i) {
        LARGE_INTEGER start, stop;
        ::QueryPerformanceCounter(&start);
        answer = tolvane::IsUuencodedFile(path);
        ::QueryPerformanceCounter(&stop);
        const double seconds = Seconds(start, stop);
        if (i == 0 || seconds < best) best = seconds;
    }

    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    std::printf("bytes=%llu\nseconds=%.6f\nanswer=%d\npeak_working_set=%llu\n", FileSize(path), best, answer ? 1 : 0,
                static_cast<unsigned long long>(counters.PeakWorkingSetSize));
    return 0;
}
