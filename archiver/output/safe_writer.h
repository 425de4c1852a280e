#pragma once
// Writes one extracted file under a temporary name in its final folder and renames it
// into place only on Commit. Until then an existing file of the final name is untouched;
// a writer destroyed without Commit removes its temporary file. Writes go straight to the
// file: callers hand over large pieces from buffers of their own. A file put together from
// parts that come in any order is written and read back by offset instead, and may get its
// final name once it is known how it came out.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "archiver/base/byte_sink.h"
#include "common/handles.h"

namespace tolvane::archiver::output {

class SafeFileWriter final : public ByteSink {
public:
    // finalPath: a resolved ("\\?\") path whose folder exists. Throws UnpackError.
    explicit SafeFileWriter(std::wstring finalPath);
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;
    ~SafeFileWriter();

    void Write(const void* data, size_t count) override;
    // At an offset, growing the file as needed; a range never written reads as zeros. The
    // first write past the end makes the file sparse where the volume can: NTFS would
    // otherwise write zeros over the whole gap at once (a post's last part read first), and
    // a range no part fills would take room on the disk.
    void WriteAt(uint64_t offset, const void* data, size_t count);
    // count bytes at offset, zeros past the file's end.
    void ReadAt(uint64_t offset, void* data, size_t count) const;
    // The path Commit puts the file at, when it is another than the one it was made for
    // (in the same folder).
    void Rename(std::wstring finalPath) { finalPath_ = std::move(finalPath); }
    // Flushes, stamps the modification time (when given) and renames into place. Without
    // overwrite an existing file of the final name is kept and this throws.
    void Commit(const FILETIME* modified, bool overwrite);

    const std::wstring& tempPath() const { return tempPath_; }

private:
    void Discard();

    std::wstring finalPath_;
    std::wstring tempPath_;
    FileHandle file_;
    uint64_t end_ = 0;  // of what WriteAt wrote
    bool sparseTried_ = false;
    bool committed_ = false;
};

}  // namespace tolvane::archiver::output
