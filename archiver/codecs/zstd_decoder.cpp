#include "archiver/codecs/zstd_decoder.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <bit>
#include <new>

#include "archiver/codecs/codec_status.h"

namespace tolvane::unpack {
namespace {

// The largest window a frame may ask for: zstd counts windows in powers of two (and
// eighths of them), so the limit rounds down to one: 1 GiB on 64-bit, 256 MiB on 32-bit.
constexpr int kWindowLogMax = std::bit_width(kDecoderMemoryLimit) - 1;

// An entry's data is one or more zstd frames (skippable frames included) back to back, as
// the zstd tool reads a file. One decompression context per thread keeps its window and
// tables from entry to entry.
class ZstdDecoder final : public Decoder {
public:
    ZstdDecoder() : context_(::ZSTD_createDCtx()) {
        if (context_ == nullptr) throw std::bad_alloc();
        Check(::ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, kWindowLogMax));
    }
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;
    ~ZstdDecoder() override { ::ZSTD_freeDCtx(context_); }

    void Start(const DecoderSetup&) override {
        Check(::ZSTD_DCtx_reset(context_, ZSTD_reset_session_only));
        atFrameEnd_ = false;
    }

    DecodeStep Decode(std::span<const uint8_t> input, bool inputEnds, std::span<uint8_t> output) override {
        ZSTD_inBuffer in{input.data(), input.size(), 0};
        ZSTD_outBuffer out{output.data(), output.size(), 0};
        // Called without input too, unless a frame has just ended: output still to come
        // leaves zstd's last input byte unread, but the library may change that.
        if (in.size > 0 || !atFrameEnd_) atFrameEnd_ = Check(::ZSTD_decompressStream(context_, &out, &in)) == 0;
        DecodeStep step{in.pos, out.pos, false};
        // The data ends where the input does, if a frame ends there too.
        if (inputEnds && in.pos == in.size) {
            if (atFrameEnd_) {
                step.finished = true;
            } else if (out.pos < out.size) {
                throw CodecEndsEarly();
            }
        }
        return step;
    }

private:
    static size_t Check(size_t result) {
        if (::ZSTD_isError(result)) throw CodecFailure(CodecLibrary::Zstd, ::ZSTD_getErrorCode(result));
        return result;
    }

    ZSTD_DCtx* context_;
    bool atFrameEnd_ = false;
};

}  // namespace

std::unique_ptr<Decoder> MakeZstdDecoder() { return std::make_unique<ZstdDecoder>(); }

}  // namespace tolvane::unpack
