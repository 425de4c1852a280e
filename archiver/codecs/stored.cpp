#include "archiver/codecs/stored.h"

#include <algorithm>
#include <cstring>

#include "archiver/base/unpack_error.h"

namespace tolvane::archiver::codecs {
namespace {

// Stored data has no end mark: it ends at the declared size, and the bytes the archive
// holds for it must be exactly that many.
class StoredDecoder final : public Decoder {
public:
    void Start(const DecoderSetup& setup) override {
        size_ = setup.uncompressedSize;
        copied_ = 0;
    }

    DecodeStep Decode(std::span<const uint8_t> input, bool inputEnds, std::span<uint8_t> output) override {
        const size_t count = static_cast<size_t>(std::min<uint64_t>({input.size(), output.size(), size_ - copied_}));
        if (count > 0) std::memcpy(output.data(), input.data(), count);
        copied_ += count;
        const bool more = count < input.size() || !inputEnds;
        if (copied_ == size_) {
            if (more) {
                // Only the end of the input tells whether the archive holds more than the size.
                if (count < input.size()) throw UnpackError(FailureKind::StoredSizesDiffer);
                return {count, count, false};
            }
            return {count, count, true};
        }
        if (inputEnds && count == input.size()) throw UnpackError(FailureKind::StoredSizesDiffer);
        return {count, count, false};
    }

private:
    uint64_t size_ = 0;
    uint64_t copied_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> MakeStoredDecoder() { return std::make_unique<StoredDecoder>(); }

}  // namespace tolvane::archiver::codecs
