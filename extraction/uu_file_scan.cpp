// Reading a file for the begin-line scan (uu_detector.cpp, which knows nothing of files or
// of Windows): opening it, the read size, the system's lead bytes.

#include "extraction/uu_detector.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/handles.h"
#include "common/messages.h"
#include "common/win_error.h"

namespace tolvane {
namespace {

LeadByteTable BuildSystemLeadBytes() {
    LeadByteTable table{};
    for (unsigned b = 0; b < 256; ++b) table[b] = ::IsDBCSLeadByte(static_cast<BYTE>(b)) != FALSE;
    return table;
}

}  // namespace

const LeadByteTable& SystemLeadBytes() {
    static const LeadByteTable table = BuildSystemLeadBytes();
    return table;
}

namespace {

// A file smaller than a read gets a buffer of its own size: Wine makes every page of a
// read's buffer present before it reads, which costs a small file more than its reading.
// One byte more than the file holds: a read that comes back short has reached the end,
// so no further read is needed to learn that there is nothing more.
std::size_t ReadSizeFor(std::uint64_t fileSize) {
    constexpr std::size_t kSmallest = 4096;
    if (fileSize >= kUuReadSize) return kUuReadSize;
    return std::max(static_cast<std::size_t>(fileSize) + 1, kSmallest);
}

std::optional<FileHandle> OpenForScan(const std::wstring& path) {
    // Others may read the file meanwhile but not write it; a file open for writing
    // elsewhere cannot be opened this way.
    FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        ShowPlainMessage(L"Error opening file " + path + L" for reading.");
        return std::nullopt;
    }
    return file;
}

// untilEmptyRead: the end is where a read gives nothing, as a pipe needs; otherwise, for a
// file on disk, where a read comes back short.
bool ScanFile(HANDLE file, std::size_t readSize, bool untilEmptyRead) {
    BeginLineScanner scanner(SystemLeadBytes());
    // Not zeroed: only what ReadFile fills is looked at. On a cache line's start: the
    // heap gives 8 bytes' alignment, and at any other offset the system's copy into the
    // buffer and the scan's loads of 32 bytes cross lines half the time, a few per cent of
    // a large file's scan.
    constexpr std::size_t kLine = 64;
    const auto storage = std::make_unique_for_overwrite<char[]>(readSize + kLine - 1);
    char* const buffer = storage.get() + (kLine - reinterpret_cast<std::uintptr_t>(storage.get()) % kLine) % kLine;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer, static_cast<DWORD>(readSize), &got, nullptr))
            throw AppError(SystemErrorText(::GetLastError()));
        if (got == 0) break;
        if (!scanner.Feed(std::string_view(buffer, got))) break;
        // A synchronous read of a disk file comes back short only at the file's end.
        if (!untilEmptyRead && got < readSize) break;
    }
    return scanner.Finish();
}

}  // namespace

bool IsUuencodedFile(const std::wstring& path) {
    const std::optional<FileHandle> file = OpenForScan(path);
    if (!file) return false;
    LARGE_INTEGER size{};
    const std::uint64_t fileSize =
        ::GetFileSizeEx(file->get(), &size) ? static_cast<std::uint64_t>(size.QuadPart) : kUuReadSize;
    return ScanFile(file->get(), ReadSizeFor(fileSize), true);
}

bool IsUuencodedFile(const std::wstring& path, std::uint64_t knownSize) {
    const std::optional<FileHandle> file = OpenForScan(path);
    return file && ScanFile(file->get(), ReadSizeFor(knownSize), false);
}

}  // namespace tolvane
