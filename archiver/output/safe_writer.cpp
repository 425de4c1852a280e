/*
 * Fills a temporary file beside the final path and moves it there at the end. Data comes in
 * through plain writes at the file pointer or through writes and reads at given offsets; each of
 * these splits its request into parts of at most 16 MiB and loops until the count is used up.
 * Failures are thrown, and the destructor then deletes the temporary file unless the commit went
 * through.
 */
#include "archiver/output/safe_writer.h"

#include <algorithm>
#include <atomic>

#include "archiver/base/unpack_error.h"

namespace tolvane::archiver::output {
namespace {

// WriteFile takes a DWORD count; larger pieces go in parts of this size.
constexpr size_t kLargestWrite = 16u << 20;

// Cuts at the last backslash: "\\?\C:\out\a.txt" gives "\\?\C:\out".
std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

// The process id keeps archivers running side by side apart, the atomic counter the writers within
// one process.
std::wstring NextTempName(const std::wstring& folder) {
    static std::atomic<unsigned> counter{0};
    return folder + L"\\.tolvane-unpack-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter) + L".part";
}

}  // namespace

SafeFileWriter::SafeFileWriter(std::wstring finalPath) : finalPath_(std::move(finalPath)) {
    const std::wstring folder = FolderOf(finalPath_);
    // A file left by an ended process with the same id may hold the name. CREATE_NEW refuses it,
    // and the next counter value is tried.
    for (;;) {
        tempPath_ = NextTempName(folder);
        file_.reset(::CreateFileW(tempPath_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file_) break;
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            throw SystemFailure(FailureKind::CreateOutputFile, error);
    }
}

SafeFileWriter::~SafeFileWriter() {
    if (!committed_) Discard();
}

void SafeFileWriter::Discard() {
    // The handle shares nothing, so the file can be deleted only once it is closed.
    file_.reset();
    ::DeleteFileW(tempPath_.c_str());
}

void SafeFileWriter::Write(const void* data, size_t count) {
    const char* bytes = static_cast<const char*>(data);
    while (count > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min(count, kLargestWrite));
        DWORD written = 0;
        // A write that succeeds with zero bytes would repeat for ever, so it counts as a failure.
        if (!::WriteFile(file_.get(), bytes, chunk, &written, nullptr) || written == 0)
            throw SystemFailure(FailureKind::WriteOutputFile, ::GetLastError());
        bytes += written;
        count -= written;
    }
}

void SafeFileWriter::WriteAt(uint64_t offset, const void* data, size_t count) {
    // Tried once, and the result is ignored: a sparse file only saves time and room. A first write
    // at 0 leaves no gap; one at 1000 does.
    if (offset > end_ && !sparseTried_) {
        sparseTried_ = true;
        // A volume without sparse files (FAT) fills the gap with zeros, as before.
        DWORD returned = 0;
        ::DeviceIoControl(file_.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    }
    end_ = std::max(end_, offset + count);
    const char* bytes = static_cast<const char*>(data);
    while (count > 0) {
        // A synchronous handle with an OVERLAPPED offset writes there and waits.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        // Offset 0x100000010 goes in as high half 1 and low half 0x10.
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD chunk = static_cast<DWORD>(std::min(count, kLargestWrite));
        DWORD written = 0;
        if (!::WriteFile(file_.get(), bytes, chunk, &written, &at) || written == 0)
            throw SystemFailure(FailureKind::WriteOutputFile, ::GetLastError());
        bytes += written;
        count -= written;
        offset += written;
    }
}

void SafeFileWriter::ReadAt(uint64_t offset, void* data, size_t count) const {
    char* bytes = static_cast<char*>(data);
    while (count > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD chunk = static_cast<DWORD>(std::min(count, kLargestWrite));
        DWORD got = 0;
        if (!::ReadFile(file_.get(), bytes, chunk, &got, &at)) {
            const DWORD error = ::GetLastError();
            // Reading at the end through an OVERLAPPED offset fails with this error instead of
            // giving zero bytes; both ways lead to the zero fill below.
            if (error != ERROR_HANDLE_EOF) throw SystemFailure(FailureKind::ReadOutputFile, error);
            got = 0;
        }
        if (got == 0) {
            // Ten bytes asked at offset 95 of a 100-byte file: the first pass reads 5, the second
            // none, and the last 5 become zeros.
            std::fill(bytes, bytes + count, 0);  // past the end: what was never written
            return;
        }
        bytes += got;
        count -= got;
        offset += got;
    }
}

void SafeFileWriter::Commit(const FILETIME* modified, bool overwrite) {
    if (modified && !::SetFileTime(file_.get(), nullptr, nullptr, modified))
        throw SystemFailure(FailureKind::SetOutputTime, ::GetLastError());
    // Closed before the move, which the unshared handle would block, but after the time stamp,
    // which needs it.
    file_.reset();
    // Without the flag the move itself fails on a taken name, so no file can slip in between a
    // check and the rename. After a throw committed_ is still false and the temporary file goes.
    if (!::MoveFileExW(tempPath_.c_str(), finalPath_.c_str(), overwrite ? MOVEFILE_REPLACE_EXISTING : 0)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            throw UnpackError(FailureKind::FileOfThatName);
        throw SystemFailure(FailureKind::PutFileInPlace, error);
    }
    committed_ = true;
}

}  // namespace tolvane::archiver::output
