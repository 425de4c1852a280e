#pragma once
// Where decoded bytes go: a file being extracted in the program, memory in a test or a
// fuzz target. The decoders' output side (CheckedWriter, the uu block decoder) writes
// here and knows nothing of files.

#include <cstddef>

namespace tolvane::archiver {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Takes all count bytes. Throws UnpackError when they cannot be kept.
    virtual void Write(const void* data, size_t count) = 0;
};

}  // namespace tolvane::archiver
