/*
 * Wraps one zlib inflate stream as a Decoder. The constructor allocates the stream, Start resets
 * it for the next entry, and each Decode points it at the caller's spans, runs inflate once and
 * reports how far the counts moved. History and half-read symbols stay in zlib's state between
 * calls, so input and output may be cut anywhere.
 */
#include "archiver/codecs/deflate.h"

#include <zlib.h>

#include <algorithm>

#include "archiver/base/unpack_error.h"

namespace tolvane::archiver::codecs {
namespace {

// zlib takes its counts as 32-bit numbers.
constexpr size_t kLargestStep = 1u << 30;

class DeflateDecoder final : public Decoder {
public:
    DeflateDecoder() {
        // Negative window bits: raw deflate data, as zip stores it.
        if (::inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw UnpackError(FailureKind::DecoderWontStart);
    }
    // zlib's state points back at its z_stream and inflateEnd frees it, so two objects must not
    // share one.
    DeflateDecoder(const DeflateDecoder&) = delete;
    DeflateDecoder& operator=(const DeflateDecoder&) = delete;
    ~DeflateDecoder() override { ::inflateEnd(&stream_); }

    // Keeps the window and state already allocated.
    void Start(const DecoderSetup&) override {
        if (::inflateReset(&stream_) != Z_OK) throw UnpackError(FailureKind::DecoderWontStart);
    }

    DecodeStep Decode(std::span<const uint8_t> input, bool inputEnds, std::span<uint8_t> output) override {
        stream_.next_in = const_cast<Bytef*>(input.data());
        stream_.avail_in = static_cast<uInt>(std::min(input.size(), kLargestStep));
        stream_.next_out = output.data();
        stream_.avail_out = static_cast<uInt>(std::min(output.size(), kLargestStep));
        const uInt inBefore = stream_.avail_in;
        const uInt outBefore = stream_.avail_out;
        const int status = ::inflate(&stream_, Z_NO_FLUSH);
        const DecodeStep step{inBefore - stream_.avail_in, outBefore - stream_.avail_out, status == Z_STREAM_END};
        // Z_BUF_ERROR is not thrown: it only says that no progress was possible, which the zero
        // counts already tell the caller.
        if (status == Z_DATA_ERROR || status == Z_NEED_DICT) throw UnpackError(FailureKind::Damaged);
        if (status == Z_MEM_ERROR) throw UnpackError(FailureKind::NoMemoryToDecode);
        // With the output full, zlib may still hold decoded bytes, so only unused room shows that
        // the data stopped short.
        if (!step.finished && inputEnds && step.consumed == input.size() && stream_.avail_out > 0)
            throw UnpackError(FailureKind::EndsEarly);
        return step;
    }

private:
    z_stream stream_{};
};

}  // namespace

std::unique_ptr<Decoder> MakeDeflateDecoder() { return std::make_unique<DeflateDecoder>(); }

}  // namespace tolvane::archiver::codecs
