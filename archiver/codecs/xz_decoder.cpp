#include "archiver/codecs/xz_decoder.h"

#include <lzma.h>

#include <cstdint>

#include "archiver/codecs/apart_memory.h"
#include "archiver/codecs/codec_status.h"

namespace tolvane::archiver::codecs {
namespace {

// liblzma's state on cache lines of its own (apart_memory.h).
void* AllocateForLzma(void*, size_t count, size_t size) {
    return size != 0 && count > SIZE_MAX / size ? nullptr : AllocateApart(count * size);
}
void FreeForLzma(void*, void* block) { FreeApart(block); }
const lzma_allocator kApartAllocator{AllocateForLzma, FreeForLzma, nullptr};

// An entry's data is one .xz stream or several back to back (with stream padding
// between), as xz itself reads a file. liblzma keeps the stream's allocations from entry
// to entry when the next entry's filters fit them.
class XzDecoder final : public Decoder {
public:
    XzDecoder() { stream_.allocator = &kApartAllocator; }
    XzDecoder(const XzDecoder&) = delete;
    XzDecoder& operator=(const XzDecoder&) = delete;
    ~XzDecoder() override { ::lzma_end(&stream_); }

    void Start(const DecoderSetup&) override {
        // The memory limit makes liblzma refuse a block whose dictionary is larger than we
        // allow, before it allocates it.
        const lzma_ret status = ::lzma_stream_decoder(&stream_, kDecoderMemoryLimit, LZMA_CONCATENATED);
        if (status != LZMA_OK) throw CodecFailure(CodecLibrary::Lzma, status);
        ended_ = false;
        finishing_ = false;
    }

    DecodeStep Decode(std::span<const uint8_t> input, bool inputEnds, std::span<uint8_t> output) override {
        if (ended_) return {0, 0, true};
        stream_.next_in = input.data();
        stream_.avail_in = input.size();
        stream_.next_out = output.data();
        stream_.avail_out = output.size();
        // With several streams allowed, only the end of the input says there is no next one.
        // liblzma wants the rest of the same input with every call after the first LZMA_FINISH.
        finishing_ = finishing_ || inputEnds;
        const lzma_ret status = ::lzma_code(&stream_, finishing_ ? LZMA_FINISH : LZMA_RUN);
        const DecodeStep step{input.size() - stream_.avail_in, output.size() - stream_.avail_out,
                              status == LZMA_STREAM_END};
        if (status == LZMA_BUF_ERROR && finishing_) throw CodecEndsEarly();
        if (status != LZMA_OK && status != LZMA_STREAM_END) throw CodecFailure(CodecLibrary::Lzma, status);
        ended_ = step.finished;
        if (!step.finished && inputEnds && step.consumed == input.size() && stream_.avail_out > 0)
            throw CodecEndsEarly();
        return step;
    }

private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool ended_ = false;
    bool finishing_ = false;
};

}  // namespace

std::unique_ptr<Decoder> MakeXzDecoder() { return std::make_unique<XzDecoder>(); }

}  // namespace tolvane::archiver::codecs
