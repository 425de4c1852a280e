#pragma once
// A stored file written from its start on, as an attachment that is one stream (a uuencoded
// block, a base64 part) is written: decoded bytes gather in a large buffer and go to the file
// in few, large writes.

#include <cstdint>
#include <memory>
#include <span>

#include "archiver/base/byte_sink.h"
#include "archiver/message/file_store.h"

namespace tolvane::archiver::message {

class SequentialFile final : public ByteSink {
public:
    static constexpr size_t kBufferSize = 1 << 20;

    explicit SequentialFile(StoredFile& file) : file_(file), buffer_(new uint8_t[kBufferSize]) {}

    void Write(const void* data, size_t count) override;
    // Writes what is held.
    void Flush();
    uint64_t size() const { return written_ + held_; }

private:
    StoredFile& file_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t held_ = 0;
    uint64_t written_ = 0;
};

}  // namespace tolvane::archiver::message
