/*
 * Decodes imploded data by reading two or three code trees and then a run of items, each a flag
 * bit followed by a literal or by a distance and length. Every byte goes both to the caller's
 * output and into a ring that later matches copy from. The data has no end mark, so the declared
 * size ends the stream. Trees, ring and any unfinished match are members, so decoding can stop for
 * lack of input or output and go on in the next call.
 */
#include "archiver/codecs/implode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "archiver/base/unpack_error.h"
#include "archiver/codecs/bit_input.h"
#include "archiver/codecs/huffman_table.h"

namespace tolvane::archiver::codecs {
namespace {

constexpr size_t kWindow = 1 << 13;  // the larger of the two
constexpr unsigned kPrimaryBits = 9;

class ImplodeDecoder final : public Decoder {
public:
    ImplodeDecoder() : window_(kWindow) {}

    void Start(const DecoderSetup& setup) override {
        size_ = setup.uncompressedSize;
        produced_ = 0;
        lowDistanceBits_ = setup.largeWindow ? 7 : 6;
        hasLiteralTree_ = setup.literalTree;
        // Added to each length read, so it must match the way the literals are coded.
        minimumLength_ = hasLiteralTree_ ? 3 : 2;
        treesRead_ = false;
        input_.Reset();
        copyLeft_ = 0;
        // Matches reaching before the start read zeros, as PKZIP's window starts out.
        std::fill(window_.begin(), window_.end(), 0);
    }

    DecodeStep Decode(std::span<const uint8_t> input, bool inputEnds, std::span<uint8_t> output) override {
        input_.Feed(input);
        size_t out = 0;
        // An empty entry still carries its trees, as PKZIP writes them: it ends once they are read.
        const auto done = [&] {
            return DecodeStep{static_cast<size_t>(input_.next() - input.data()), out, treesRead_ && produced_ == size_};
        };
        try {
            if (!treesRead_) ReadTrees();
            BitInput::Mark start = input_.Here();
            // The size is checked before each item, so what follows the last byte is not read as
            // another one.
            while (produced_ < size_ && out < output.size()) {
                if (copyLeft_ > 0) {
                    // A match may outrun this output or the declared size; copyLeft_ carries the
                    // rest to the next call, and Start clears what the size cut off.
                    const size_t count =
                        static_cast<size_t>(std::min<uint64_t>({copyLeft_, output.size() - out, size_ - produced_}));
                    // One byte at a time, as a match may read bytes it has just written. A
                    // distance beyond the start wraps: at produced_ 0, distance 5 reads slot 8187,
                    // still zero.
                    for (size_t i = 0; i < count; ++i)
                        Put(window_[(produced_ - copyDistance_) & (kWindow - 1)], output[out++]);
                    copyLeft_ -= count;
                    continue;
                }
                // An item cut off by the input's end is read again from its flag bit; nothing of
                // it has been written by then.
                start = input_.Here();
                try {
                    if (TakeBits(1)) {
                        const auto literal =
                            static_cast<uint8_t>(hasLiteralTree_ ? TakeSymbol(literals_) : TakeBits(8));
                        Put(literal, output[out++]);
                        continue;
                    }
                    const uint32_t low = TakeBits(lowDistanceBits_);
                    // With the large window, symbol 2 and low bits 5 give 2 * 128 + 5 + 1 = 262.
                    // The largest distance is 8192, the whole ring.
                    const uint32_t distance = ((TakeSymbol(distances_) << lowDistanceBits_) | low) + 1;
                    uint32_t length = TakeSymbol(lengths_);
                    // 63 is an escape for longer matches: with a literal tree the longest is 63 +
                    // 255 + 3 = 321.
                    if (length == 63) length += TakeBits(8);
                    copyLeft_ = length + minimumLength_;
                    copyDistance_ = distance;
                } catch (const NeedInput&) {
                    input_.Back(start);
                    throw;
                }
            }
        } catch (const NeedInput&) {
            if (inputEnds) throw UnpackError(FailureKind::EndsEarly);
        }
        return done();
    }

private:
    // The ring is needed because matches reach back to bytes in output spans of earlier calls.
    void Put(uint8_t byte, uint8_t& to) {
        window_[produced_ & (kWindow - 1)] = byte;
        to = byte;
        ++produced_;
    }

    uint32_t TakeBits(unsigned count) { return input_.TakeBits(count); }

    // Shannon-Fano codes are canonical codes with their bits inverted.
    unsigned TakeSymbol(const HuffmanTable& table) {
        if (input_.bitCount() < HuffmanTable::kMaxCodeLength) input_.Refill();
        const unsigned bitCount = input_.bitCount();
        // Inverting also turns the bits above bitCount into ones; the mask makes them zero again,
        // as Decode expects. With 3 bits 010 at hand it gets 101. A shift by 64 would be
        // undefined, hence the separate case.
        const uint64_t available = bitCount >= 64 ? ~uint64_t{0} : (uint64_t{1} << bitCount) - 1;
        const HuffmanTable::Symbol symbol = table.Decode(~input_.bits() & available);
        if (symbol.length == 0 || symbol.length > bitCount) {
            // A code longer than the bits at hand ends here as well, since longest() is at least
            // its length.
            if (bitCount < table.longest()) throw NeedInput{};
            throw UnpackError(FailureKind::Damaged);
        }
        input_.Drop(symbol.length);
        return symbol.value;
    }

    // A tree: a byte giving the count of bytes that follow, less one; each of those gives
    // a run of symbols: a bit length (low four bits, less one) and how many symbols in a
    // row have it (high four bits, less one).
    void ReadTree(HuffmanTable& table, size_t symbols) {
        const unsigned count = TakeBits(8) + 1;
        std::vector<uint8_t> lengths;
        lengths.reserve(symbols);
        for (unsigned i = 0; i < count; ++i) {
            const unsigned run = TakeBits(8);
            // The byte 0x35 adds four symbols of length 6. Lengths run from 1 to 16, so no symbol
            // is unused and none exceeds kMaxCodeLength.
            lengths.insert(lengths.end(), (run >> 4) + 1, static_cast<uint8_t>((run & 15) + 1));
            // Checked after each run, so damaged data cannot grow the list more than 16 past the
            // limit.
            if (lengths.size() > symbols) throw UnpackError(FailureKind::Damaged);
        }
        if (lengths.size() != symbols || !table.Build(lengths, kPrimaryBits)) throw UnpackError(FailureKind::Damaged);
    }

    // The trees are read as one unit: if the input ends in any of them, all are read again from
    // the first.
    void ReadTrees() {
        const BitInput::Mark start = input_.Here();
        try {
            if (hasLiteralTree_) ReadTree(literals_, 256);
            ReadTree(lengths_, 64);
            ReadTree(distances_, 64);
        } catch (const NeedInput&) {
            input_.Back(start);
            throw;
        }
        treesRead_ = true;
    }

    std::vector<uint8_t> window_;
    uint64_t size_ = 0;
    uint64_t produced_ = 0;
    unsigned lowDistanceBits_ = 6;
    bool hasLiteralTree_ = false;
    unsigned minimumLength_ = 2;
    bool treesRead_ = false;

    BitInput input_;

    uint64_t copyLeft_ = 0;
    uint64_t copyDistance_ = 0;

    HuffmanTable literals_;
    HuffmanTable lengths_;
    HuffmanTable distances_;
};

}  // namespace

std::unique_ptr<Decoder> MakeImplodeDecoder() { return std::make_unique<ImplodeDecoder>(); }

}  // namespace tolvane::archiver::codecs
