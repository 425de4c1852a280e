#include "archiver/input/input_file.h"

#include <algorithm>

#include "archiver/base/unpack_error.h"

namespace tolvane::archiver::input {

InputFile::InputFile(const std::wstring& path)
    : file_(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {
    if (!file_) throw SystemFailure(FailureKind::OpenInput, ::GetLastError());
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file_.get(), &size)) throw SystemFailure(FailureKind::InputSize, ::GetLastError());
    size_ = static_cast<uint64_t>(size.QuadPart);
}

size_t InputFile::ReadSomeAt(uint64_t offset, void* buffer, size_t count) const {
    // Wine makes every page of a read's buffer present before it reads, so never ask for
    // more than the file holds: a small input read into a large buffer then costs only the
    // pages it fills.
    if (offset >= size_) return 0;
    count = static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
    size_t total = 0;
    auto* out = static_cast<char*>(buffer);
    while (total < count && offset + total < size_) {
        // A synchronous handle with an OVERLAPPED offset reads at that offset and waits.
        OVERLAPPED at{};
        const uint64_t position = offset + total;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const DWORD want = static_cast<DWORD>(std::min<size_t>(count - total, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(file_.get(), out + total, want, &got, &at)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            throw SystemFailure(FailureKind::ReadInput, ::GetLastError());
        }
        if (got == 0) break;
        total += got;
    }
    return total;
}

}  // namespace tolvane::archiver::input
