#include "archiver/codecs/lzma_decoder.h"

#include <lzma.h>

#include <algorithm>
#include <array>
#include <bit>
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

// Zip's LZMA header: the LZMA SDK's version (2 bytes, not checked), the size of the
// properties (2 bytes, always 5), then the properties: lc/lp/pb in one byte and the
// dictionary size.
constexpr size_t kHeaderSize = 4 + 5;
constexpr unsigned kLargestPropertiesByte = (4 * 5 + 4) * 9 + 8;  // pb 4, lp 4, lc 8

// The lzma_stream and its dictionary are kept from entry to entry: liblzma reuses an
// allocation of the same size, so entries with the same window cost one allocation.
class LzmaDecoder final : public Decoder {
public:
    LzmaDecoder() { stream_.allocator = &kApartAllocator; }
    LzmaDecoder(const LzmaDecoder&) = delete;
    LzmaDecoder& operator=(const LzmaDecoder&) = delete;
    ~LzmaDecoder() override { ::lzma_end(&stream_); }

    void Start(const DecoderSetup& setup) override {
        setup_ = setup;
        headerFilled_ = 0;
        produced_ = 0;
        ended_ = false;
    }

    DecodeStep Decode(std::span<const uint8_t> input, bool inputEnds, std::span<uint8_t> output) override {
        if (ended_) return {0, 0, true};
        size_t taken = 0;
        if (headerFilled_ < kHeaderSize) {
            taken = std::min(input.size(), kHeaderSize - headerFilled_);
            std::copy_n(input.begin(), taken, header_.begin() + headerFilled_);
            headerFilled_ += taken;
            if (headerFilled_ < kHeaderSize) {
                if (inputEnds) throw CodecEndsEarly();
                return {taken, 0, false};
            }
            BeginStream();
        }
        const std::span<const uint8_t> data = input.subspan(taken);
        stream_.next_in = data.data();
        stream_.avail_in = data.size();
        stream_.next_out = output.data();
        stream_.avail_out = output.size();
        // The stream's end comes from its data (the marker or the size), never from the input's.
        const lzma_ret status = ::lzma_code(&stream_, LZMA_RUN);
        if (status != LZMA_OK && status != LZMA_STREAM_END) throw CodecFailure(CodecLibrary::Lzma, status);
        ended_ = status == LZMA_STREAM_END;
        const size_t produced = output.size() - stream_.avail_out;
        produced_ += produced;
        // A stream that promises the end marker but stops at the declared size without one
        // is whole: libarchive and Python's zipfile read it, 7-Zip too (with a header
        // warning). It has stopped only when liblzma left output room unused: one that
        // filled the room may have more to give, which makes the entry longer than declared
        // however its output room is cut.
        if (!ended_ && inputEnds && stream_.avail_in == 0 && stream_.avail_out > 0 && setup_.endMark &&
            produced_ == setup_.uncompressedSize)
            ended_ = true;
        const DecodeStep step{taken + data.size() - stream_.avail_in, produced, ended_};
        if (!step.finished && inputEnds && step.consumed == input.size() && stream_.avail_out > 0)
            throw CodecEndsEarly();
        return step;
    }

private:
    void BeginStream() {
        if (header_[2] != 5 || header_[3] != 0) throw CodecBadSettings();
        unsigned properties = header_[4];
        if (properties > kLargestPropertiesByte) throw CodecBadSettings();
        lzma_options_lzma options{};
        options.lc = properties % 9;
        properties /= 9;
        options.lp = properties % 5;
        options.pb = properties / 5;
        const uint32_t dictionary = header_[5] | header_[6] << 8 | header_[7] << 16 | uint32_t{header_[8]} << 24;
        // The window never needs to reach back past the entry's start, and the entry may not
        // grow past its declared size: a small entry written with a large dictionary (7-Zip's
        // -mx9 asks for 64 MiB) needs no more than its own size.
        const uint64_t entry = std::clamp<uint64_t>(setup_.uncompressedSize, 4096, uint64_t{1} << 32);
        const uint64_t window = std::min<uint64_t>(dictionary, std::bit_ceil(entry));
        if (window > kDecoderMemoryLimit) throw CodecMemoryRefused(window);
        options.dict_size = static_cast<uint32_t>(window);
        if (setup_.endMark) {
            // The stream says it ends with the marker: decode to it, whatever the size (a
            // known size with the marker allowed after it trips liblzma 5.4 when the input
            // comes in pieces), and take the declared size as its end if the marker is missing.
            options.ext_size_low = UINT32_MAX;
            options.ext_size_high = UINT32_MAX;
        } else {
            // No marker promised: the declared size ends the stream. A marker right after it
            // is accepted, as 7-Zip accepts it.
            options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
            options.ext_size_low = static_cast<uint32_t>(setup_.uncompressedSize);
            options.ext_size_high = static_cast<uint32_t>(setup_.uncompressedSize >> 32);
        }
        const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        const lzma_ret status = ::lzma_raw_decoder(&stream_, filters);
        if (status != LZMA_OK) throw CodecFailure(CodecLibrary::Lzma, status);
    }

    lzma_stream stream_ = LZMA_STREAM_INIT;
    DecoderSetup setup_;
    std::array<uint8_t, kHeaderSize> header_{};
    size_t headerFilled_ = 0;
    uint64_t produced_ = 0;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<Decoder> MakeLzmaDecoder() { return std::make_unique<LzmaDecoder>(); }

}  // namespace tolvane::archiver::codecs
