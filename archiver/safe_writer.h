#pragma once
// Writes one extracted file under a temporary name in its final folder and renames it
// into place only on Commit. Until then an existing file of the final name is untouched;
// a writer destroyed without Commit removes its temporary file.

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "common/handles.h"

namespace tolvane::unpack {

class SafeFileWriter {
public:
    // finalPath: a resolved ("\\?\") path whose folder exists. Throws UnpackError.
    explicit SafeFileWriter(std::wstring finalPath);
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;
    ~SafeFileWriter();

    void Write(const void* data, size_t count);
    // Flushes, stamps the modification time (when given) and renames into place. Without
    // overwrite an existing file of the final name is kept and this throws.
    void Commit(const FILETIME* modified, bool overwrite);

    const std::wstring& tempPath() const { return tempPath_; }

private:
    void Flush();
    void WriteThrough(const char* data, size_t count);
    void Discard();

    std::wstring finalPath_;
    std::wstring tempPath_;
    FileHandle file_;
    std::vector<char> buffer_;
    bool committed_ = false;
};

}  // namespace tolvane::unpack
