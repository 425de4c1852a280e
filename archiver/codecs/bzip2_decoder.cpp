#include "archiver/codecs/bzip2_decoder.h"

#include <bzlib.h>

#include <algorithm>
#include <cstdlib>

#include "archiver/codecs/codec_status.h"

// Built with BZ_NO_STDIO, libbz2 reports a broken internal assertion here instead of
// printing it and exiting. Its assertions guard states no input can reach; there is no
// way back into the library's caller from C, so this ends the program.
extern "C" void bz_internal_error(int) { std::abort(); }

namespace tolvane::unpack {
namespace {

// libbz2 takes its counts as unsigned ints.
constexpr size_t kLargestStep = 1u << 30;

// libbz2 allocates a stream's tables when it reads the stream's header and frees them at
// its end, and has no reset: each entry is one stream, begun afresh. One stream per entry
// is what zip writers store and 7-Zip reads; the entry ends where its stream does.
class Bzip2Decoder final : public Decoder {
public:
    Bzip2Decoder() = default;
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;
    ~Bzip2Decoder() override { Close(); }

    void Start(const DecoderSetup&) override {
        Close();
        stream_ = {};
        const int status = ::BZ2_bzDecompressInit(&stream_, 0, 0);
        if (status != BZ_OK) throw CodecFailure(CodecLibrary::Bzip2, status);
        open_ = true;
        ended_ = false;
    }

    DecodeStep Decode(std::span<const uint8_t> input, bool inputEnds, std::span<uint8_t> output) override {
        if (ended_) return {0, 0, true};
        stream_.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(input.data()));
        stream_.avail_in = static_cast<unsigned>(std::min(input.size(), kLargestStep));
        stream_.next_out = reinterpret_cast<char*>(output.data());
        stream_.avail_out = static_cast<unsigned>(std::min(output.size(), kLargestStep));
        const unsigned inBefore = stream_.avail_in;
        const unsigned outBefore = stream_.avail_out;
        const int status = ::BZ2_bzDecompress(&stream_);
        if (status != BZ_OK && status != BZ_STREAM_END) throw CodecFailure(CodecLibrary::Bzip2, status);
        ended_ = status == BZ_STREAM_END;
        const DecodeStep step{inBefore - stream_.avail_in, outBefore - stream_.avail_out, ended_};
        if (!step.finished && inputEnds && step.consumed == input.size() && stream_.avail_out > 0)
            throw CodecEndsEarly();
        return step;
    }

private:
    void Close() {
        if (open_) ::BZ2_bzDecompressEnd(&stream_);
        open_ = false;
    }

    bz_stream stream_{};
    bool open_ = false;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<Decoder> MakeBzip2Decoder() { return std::make_unique<Bzip2Decoder>(); }

}  // namespace tolvane::unpack
