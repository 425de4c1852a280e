/*
 * Puts a stream's bytes into the stored file in order: small pieces gather in the buffer, and
 * written_ is the file offset where the next write lands. A tail shorter than the buffer stays in
 * memory until Flush is called.
 */
#include "archiver/message/sequential_file.h"

#include <algorithm>
#include <cstring>

namespace tolvane::archiver::message {

void SequentialFile::Write(const void* data, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (count > 0) {
        // Only with nothing held, or these bytes would overtake the buffered ones.
        if (held_ == 0 && count >= kBufferSize) {
            // Large pieces go straight to the file.
            file_.WriteAt(written_, std::span(bytes, count));
            written_ += count;
            return;
        }
        const size_t part = std::min(count, kBufferSize - held_);
        std::memcpy(buffer_.get() + held_, bytes, part);
        held_ += part;
        bytes += part;
        count -= part;
        if (held_ == kBufferSize) Flush();
    }
}

void SequentialFile::Flush() {
    if (held_ == 0) return;
    file_.WriteAt(written_, std::span(buffer_.get(), held_));
    written_ += held_;
    held_ = 0;
}

}  // namespace tolvane::archiver::message
