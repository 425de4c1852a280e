#pragma once
// What one worker thread unpacks with, kept from entry to entry. Fresh memory is costly:
// each page is a fault when first touched (expensive on virtual machines), and the heap
// gives large blocks back to the system when they are freed. So the buffers are made once
// per thread and left uninitialised (a small entry touches only the pages it uses), and a
// method's decoder is made the first time the thread meets the method, then reused.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>

#include "archiver/codecs/decoder.h"
#include "archiver/codecs/methods.h"

namespace tolvane::archiver {
class HelperPool;
}  // namespace tolvane::archiver

namespace tolvane::archiver::codecs {

class Workspace {
public:
    static constexpr size_t kBufferSize = 1 << 20;

    // helpers: the threads this worker's decoders may hand parts of an entry to. A smaller
    // buffer size puts the buffers' ends in more places: the fuzz targets' choice.
    explicit Workspace(HelperPool& helpers, size_t bufferSize = kBufferSize)
        : helpers_(helpers), bufferSize_(bufferSize) {}

    // Each is made on first use, so running out of memory fails the entry that asked.
    std::span<uint8_t> input() { return Buffer(input_); }
    std::span<uint8_t> output() { return Buffer(output_); }
    Decoder& DecoderFor(const Method& method);
    HelperPool& helpers() { return helpers_; }

private:
    std::span<uint8_t> Buffer(std::unique_ptr<uint8_t[]>& buffer) const;

    HelperPool& helpers_;
    size_t bufferSize_;
    std::unique_ptr<uint8_t[]> input_;
    std::unique_ptr<uint8_t[]> output_;
    std::map<uint16_t, std::unique_ptr<Decoder>> decoders_;
};

}  // namespace tolvane::archiver::codecs
