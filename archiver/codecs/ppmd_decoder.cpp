#include "archiver/codecs/ppmd_decoder.h"

#include <Ppmd8.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "archiver/codecs/codec_status.h"

namespace tolvane::archiver::codecs {
namespace {

// Zip's PPMd header, 16 bits little-endian: model order - 1 (bits 0-3), memory size in
// MiB - 1 (bits 4-11), restore method (bits 12-15).
constexpr size_t kHeaderSize = 2;
// The model pulls its input a byte at a time and cannot stop inside a symbol, while we are
// handed the input in pieces: a symbol is decoded only while this many bytes are buffered
// (or the input has ended). A symbol takes at most one range-coder renormalisation (four
// bytes) per context it escapes from, and there are at most 16 orders.
constexpr size_t kMargin = 1024;
constexpr size_t kBufferSize = 64 * 1024;

// The model's memory, kept from entry to entry: the SDK gives it back and asks anew
// whenever an entry's model has another size, and 7-Zip's writer sizes each entry's model
// to the entry (1 MiB up to 64 KiB of data, 16 MiB from 1 MiB), so entries of mixed sizes
// would map fresh memory over and over (Wine's heap maps blocks this large on their own
// and unmaps them when freed) and fault in every page again. A smaller model takes the
// start of the block, pages that were touched already.
class ModelMemory {
public:
    ModelMemory() = default;
    ModelMemory(const ModelMemory&) = delete;
    ModelMemory& operator=(const ModelMemory&) = delete;
    ~ModelMemory() { std::free(block_); }

    const ISzAlloc* allocator() const { return &vt_; }

private:
    static void* Allocate(ISzAllocPtr vt, size_t size) {
        ModelMemory& self = *reinterpret_cast<ModelMemory*>(const_cast<ISzAlloc*>(vt));
        if (size <= self.size_) return self.block_;
        std::free(self.block_);
        self.size_ = 0;
        self.block_ = std::malloc(size);
        if (self.block_) self.size_ = size;
        return self.block_;
    }
    static void Release(ISzAllocPtr, void*) {}

    ISzAlloc vt_{Allocate, Release};  // first, so the SDK's pointer to it is one to this
    void* block_ = nullptr;
    size_t size_ = 0;
};
static_assert(std::is_standard_layout_v<ModelMemory>, "the SDK's allocator pointer is one to its ModelMemory");

class PpmdDecoder final : public Decoder {
public:
    PpmdDecoder() : buffer_(kBufferSize) {
        ::Ppmd8_Construct(&model_);
        reader_.vt.Read = ReadByte;
        reader_.self = this;
        model_.Stream.In = &reader_.vt;
    }
    PpmdDecoder(const PpmdDecoder&) = delete;
    PpmdDecoder& operator=(const PpmdDecoder&) = delete;
    ~PpmdDecoder() override { ::Ppmd8_Free(&model_, memory_.allocator()); }

    void Start(const DecoderSetup& setup) override {
        remaining_ = setup.uncompressedSize;
        phase_ = Phase::Header;
        begin_ = end_ = 0;
        overrun_ = false;
    }

    DecodeStep Decode(std::span<const uint8_t> input, bool inputEnds, std::span<uint8_t> output) override {
        const size_t taken = TakeInput(input);
        const bool allIn = inputEnds && taken == input.size();
        size_t produced = 0;
        if (phase_ == Phase::Header && Buffered() >= kHeaderSize + 4) BeginModel();
        while (phase_ == Phase::Data && produced < output.size() && (Buffered() >= kMargin || allIn)) {
            const int symbol = ::Ppmd8_DecodeSymbol(&model_);
            CheckRead();
            if (symbol < 0) {
                // An end mark before the declared size: the entry is shorter than declared,
                // which the writer's size check reports.
                if (symbol != PPMD8_SYM_END) throw CodecFailure(CodecLibrary::Ppmd, symbol);
                phase_ = Phase::Ended;
                break;
            }
            output[produced++] = static_cast<uint8_t>(symbol);
            if (--remaining_ == 0) phase_ = Phase::EndMark;
        }
        // 7-Zip's writer ends the data with the end mark and a flushed range coder; 7-Zip's
        // reader insists on both, and so do we.
        if (phase_ == Phase::EndMark && (Buffered() >= kMargin || allIn)) {
            const int symbol = ::Ppmd8_DecodeSymbol(&model_);
            CheckRead();
            if (symbol != PPMD8_SYM_END || !Ppmd8_RangeDec_IsFinishedOK(&model_))
                throw CodecFailure(CodecLibrary::Ppmd, PPMD8_SYM_ERROR);
            phase_ = Phase::Ended;
        }
        const DecodeStep step{taken, produced, phase_ == Phase::Ended};
        if (!step.finished && allIn && produced < output.size()) throw CodecEndsEarly();
        return step;
    }

private:
    enum class Phase { Header, Data, EndMark, Ended };

    struct Reader {
        IByteIn vt;
        PpmdDecoder* self;
    };

    static Byte ReadByte(IByteInPtr in) {
        PpmdDecoder& self = *reinterpret_cast<const Reader*>(in)->self;
        if (self.begin_ == self.end_) {
            self.overrun_ = true;
            return 0;
        }
        return self.buffer_[self.begin_++];
    }

    size_t Buffered() const { return end_ - begin_; }

    size_t TakeInput(std::span<const uint8_t> input) {
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, Buffered());
            end_ -= begin_;
            begin_ = 0;
        }
        const size_t taken = std::min(input.size(), buffer_.size() - end_);
        std::copy_n(input.begin(), taken, buffer_.begin() + end_);
        end_ += taken;
        return taken;
    }

    void BeginModel() {
        const unsigned header = buffer_[begin_] | buffer_[begin_ + 1] << 8;
        begin_ += kHeaderSize;
        const unsigned order = (header & 0xF) + 1;
        const uint32_t memory = (((header >> 4) & 0xFF) + 1) << 20;
        const unsigned restore = header >> 12;
        // Restore method 2 ("freeze") is left out of the LZMA SDK's decoder: its two
        // revisions disagree on it, as they do in 7-Zip.
        if (order < PPMD8_MIN_ORDER || restore >= PPMD8_RESTORE_METHOD_UNSUPPPORTED) throw CodecBadSettings();
        if (memory > kDecoderMemoryLimit) throw CodecMemoryRefused(memory);
        if (!::Ppmd8_Alloc(&model_, memory, memory_.allocator())) throw CodecNoMemory();
        if (!::Ppmd8_Init_RangeDec(&model_)) throw CodecFailure(CodecLibrary::Ppmd, PPMD8_SYM_ERROR);
        ::Ppmd8_Init(&model_, order, restore);
        phase_ = remaining_ == 0 ? Phase::EndMark : Phase::Data;
    }

    // A read past the buffered input: only possible once the input has ended.
    void CheckRead() const {
        if (overrun_) throw CodecEndsEarly();
    }

    ModelMemory memory_;  // before the model, which it outlasts
    CPpmd8 model_;
    Reader reader_;
    std::vector<uint8_t> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    bool overrun_ = false;
    uint64_t remaining_ = 0;
    Phase phase_ = Phase::Header;
};

}  // namespace

std::unique_ptr<Decoder> MakePpmdDecoder() { return std::make_unique<PpmdDecoder>(); }

}  // namespace tolvane::archiver::codecs
