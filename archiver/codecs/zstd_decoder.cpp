#include "archiver/codecs/zstd_decoder.h"

// The frame header's reader is in zstd's static-linking section; the library is linked in.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <span>

#include "archiver/codecs/apart_memory.h"
#include "archiver/codecs/codec_status.h"

namespace tolvane::archiver::codecs {
namespace {

// Block types of a zstd frame (raw is 0, reserved 3).
constexpr uint32_t kRepeatedByteBlock = 1;
constexpr uint32_t kCompressedBlock = 2;

// The largest window a frame may ask for: zstd counts windows in powers of two (and
// eighths of them), so the limit rounds down to one: 1 GiB on 64-bit, 256 MiB on 32-bit.
constexpr int kWindowLogMax = std::bit_width(kDecoderMemoryLimit) - 1;

// zstd's context and window on cache lines of their own (apart_memory.h).
void* AllocateForZstd(void*, size_t size) { return AllocateApart(size); }
void FreeForZstd(void*, void* block) { FreeApart(block); }
const ZSTD_customMem kApartMemory{AllocateForZstd, FreeForZstd, nullptr};

// An entry's data is one or more zstd frames (skippable frames included) back to back, as
// the zstd tool reads a file. One decompression context per thread keeps its window and
// tables from entry to entry.
class ZstdDecoder final : public Decoder {
public:
    ZstdDecoder() : context_(::ZSTD_createDCtx_advanced(kApartMemory)) {
        if (context_ == nullptr) throw std::bad_alloc();
        Check(::ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, kWindowLogMax));
    }
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;
    ~ZstdDecoder() override { ::ZSTD_freeDCtx(context_); }

    void Start(const DecoderSetup&) override {
        Check(::ZSTD_DCtx_reset(context_, ZSTD_reset_session_only));
        atFrameEnd_ = false;
        NextFrame();
    }

    DecodeStep Decode(std::span<const uint8_t> input, bool inputEnds, std::span<uint8_t> output) override {
        ZSTD_inBuffer in{input.data(), input.size(), 0};
        ZSTD_outBuffer out{output.data(), output.size(), 0};
        // Called without input too, unless a frame has just ended: output still to come
        // leaves zstd's last input byte unread, but the library may change that.
        if (in.size > 0 || !atFrameEnd_) {
            // zstd decodes a frame in one go when all of it and all it declares fit the
            // buffers at hand, and that way makes other checks than in pieces (1.5.4 lets the
            // window past its limit and a block past its largest size, and refuses an empty
            // compressed block it passes in pieces): a frame would be read or refused by the
            // buffers' sizes. So the call that completes a frame's header hands zstd the
            // header alone, and zstd decodes every frame in pieces.
            if (const size_t rest = ReadHeader(input); rest > 0) in.size = std::min(in.size, rest);
            atFrameEnd_ = Check(::ZSTD_decompressStream(context_, &out, &in)) == 0;
            // zstd stops at the end of a frame, so what one call took and gave is one frame's.
            KeepHeaderBytes(input.first(in.pos));
            WalkBlocks(input.first(in.pos));
            frameOutput_ += out.pos;
            if (atFrameEnd_) {
                CheckFrameSize();
                NextFrame();
            }
        }
        DecodeStep step{in.pos, out.pos, false};
        // The data ends where the input does, if a frame ends there too.
        if (inputEnds && in.pos == input.size()) {
            if (atFrameEnd_) {
                step.finished = true;
            } else if (out.pos < out.size) {
                throw CodecEndsEarly();
            }
        }
        return step;
    }

private:
    // A frame's header, read before zstd decodes the frame from the bytes zstd took already
    // and those it is offered now; gives how many of those are the rest of the header once
    // they complete it, else 0. Its declared content size is checked at the frame's end
    // (CheckFrameSize): zstd 1.5.4 decoding in pieces lets a frame whose last block is empty
    // end short of it.
    size_t ReadHeader(std::span<const uint8_t> offered) {
        if (headerRead_) return 0;
        std::array<uint8_t, ZSTD_FRAMEHEADERSIZE_MAX> bytes = header_;
        const size_t count = std::min(offered.size(), bytes.size() - headerSize_);
        if (count > 0) std::memcpy(bytes.data() + headerSize_, offered.data(), count);
        ZSTD_frameHeader header{};
        if (::ZSTD_getFrameHeader(&header, bytes.data(), headerSize_ + count) != 0)
            return 0;  // more to come, or the library's to refuse
        headerRead_ = true;
        declaredSize_ = header.frameType == ZSTD_frame ? header.frameContentSize : ZSTD_CONTENTSIZE_UNKNOWN;
        walking_ = header.frameType == ZSTD_frame;
        nextBlock_ = header.headerSize;
        return header.headerSize - headerSize_;
    }

    // The bytes of a header not yet whole that zstd took, for ReadHeader's next look.
    void KeepHeaderBytes(std::span<const uint8_t> taken) {
        if (headerRead_ || taken.empty()) return;
        const size_t count = std::min(taken.size(), header_.size() - headerSize_);
        std::memcpy(header_.data() + headerSize_, taken.data(), count);
        headerSize_ += count;
    }

    // Follows a frame's block headers through the bytes zstd took, to refuse an empty
    // compressed block: the format has none (a compressed block holds at least the header
    // of its literals) and 7-Zip refuses one, but zstd 1.5.4 takes it for an empty block
    // when it decodes in pieces.
    void WalkBlocks(std::span<const uint8_t> taken) {
        const uint64_t start = frameTaken_;
        frameTaken_ += taken.size();
        while (walking_) {
            const uint64_t wanted = nextBlock_ + blockHeaderSize_;  // where the next header byte lies
            if (wanted >= frameTaken_) return;
            blockHeader_[blockHeaderSize_++] = taken[static_cast<size_t>(wanted - start)];
            if (blockHeaderSize_ < blockHeader_.size()) continue;
            blockHeaderSize_ = 0;
            const uint32_t header = blockHeader_[0] | blockHeader_[1] << 8 | blockHeader_[2] << 16;
            const uint32_t type = header >> 1 & 3, size = header >> 3;
            if (type == kCompressedBlock && size == 0)
                throw CodecFailure(CodecLibrary::Zstd, ZSTD_error_corruption_detected);
            nextBlock_ += blockHeader_.size() + (type == kRepeatedByteBlock ? 1 : size);
            walking_ = (header & 1) == 0;  // the last block's
        }
    }

    void CheckFrameSize() const {
        if (headerRead_ && declaredSize_ != ZSTD_CONTENTSIZE_UNKNOWN && frameOutput_ != declaredSize_)
            throw CodecFailure(CodecLibrary::Zstd, ZSTD_error_corruption_detected);
    }

    void NextFrame() {
        headerSize_ = 0;
        headerRead_ = false;
        declaredSize_ = ZSTD_CONTENTSIZE_UNKNOWN;
        frameOutput_ = 0;
        frameTaken_ = 0;
        walking_ = false;
        nextBlock_ = 0;
        blockHeaderSize_ = 0;
    }

    static size_t Check(size_t result) {
        if (::ZSTD_isError(result)) throw CodecFailure(CodecLibrary::Zstd, ::ZSTD_getErrorCode(result));
        return result;
    }

    ZSTD_DCtx* context_;
    bool atFrameEnd_ = false;
    std::array<uint8_t, ZSTD_FRAMEHEADERSIZE_MAX> header_{};  // the current frame's first bytes
    size_t headerSize_ = 0;
    bool headerRead_ = false;
    unsigned long long declaredSize_ = ZSTD_CONTENTSIZE_UNKNOWN;
    uint64_t frameOutput_ = 0;
    uint64_t frameTaken_ = 0;  // the current frame's bytes zstd took
    bool walking_ = false;     // its header read, its last block not yet reached
    uint64_t nextBlock_ = 0;   // where in the frame the next block header begins
    std::array<uint8_t, 3> blockHeader_{};
    size_t blockHeaderSize_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> MakeZstdDecoder() { return std::make_unique<ZstdDecoder>(); }

}  // namespace tolvane::archiver::codecs
