#pragma once
// Writes one extracted file under a temporary name in its final folder and renames it
// into place only on Commit. Until then an existing file of the final name is untouched;
// a writer destroyed without Commit removes its temporary file. Writes go straight to the
// file: callers hand over large pieces from buffers of their own.

#include <windows.h>

#include <cstddef>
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
    // Flushes, stamps the modification time (when given) and renames into place. Without
    // overwrite an existing file of the final name is kept and this throws.
    void Commit(const FILETIME* modified, bool overwrite);

    const std::wstring& tempPath() const { return tempPath_; }

private:
    void Discard();

    std::wstring finalPath_;
    std::wstring tempPath_;
    FileHandle file_;
    bool committed_ = false;
};

}  // namespace tolvane::archiver::output
