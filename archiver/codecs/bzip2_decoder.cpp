#include "archiver/codecs/bzip2_decoder.h"

#include <new>

#include "archiver/codecs/bzip2_stream.h"
#include "archiver/codecs/codec_status.h"

namespace tolvane::archiver::codecs {
namespace {

// The stream decoder is portable and words nothing: its statuses become our failures here,
// the same ones libbz2's codes became before it.
class Bzip2Decoder final : public Decoder {
public:
    void Start(const DecoderSetup& setup) override { stream_.Start(setup.helpers); }

    DecodeStep Decode(std::span<const uint8_t> input, bool inputEnds, std::span<uint8_t> output) override {
        bzip2::StreamStep step;
        try {
            step = stream_.Decode(input, inputEnds, output);
        } catch (const std::bad_alloc&) {
            throw CodecNoMemory();
        }
        switch (step.status) {
        case bzip2::StreamStatus::Damaged: throw UnpackError(FailureKind::Damaged);
        case bzip2::StreamStatus::EndsEarly: throw CodecEndsEarly();
        case bzip2::StreamStatus::Going:
        case bzip2::StreamStatus::Finished: break;
        }
        return {step.consumed, step.produced, step.status == bzip2::StreamStatus::Finished};
    }

private:
    bzip2::StreamDecoder stream_;
};

}  // namespace

std::unique_ptr<Decoder> MakeBzip2Decoder() { return std::make_unique<Bzip2Decoder>(); }

}  // namespace tolvane::archiver::codecs
