/*
 * Decodes deflate64 as a state machine over blocks: a header selects stored bytes or a pair of
 * Huffman codes, the block's data follows, and the next header or the end comes after it. Decoded
 * bytes go into an internal buffer that also serves as match history, and Decode alternates
 * between handing them out, sliding the buffer when it is full and running another step. When
 * input runs out, NeedInput unwinds to the last mark, so a half-read header or symbol is read
 * again from its first bit on the next call.
 */
#include "archiver/codecs/deflate64.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "archiver/base/unpack_error.h"
#include "archiver/codecs/bit_input.h"
#include "archiver/codecs/huffman_table.h"

namespace tolvane::archiver::codecs {
namespace {

// The farthest match is 49153 plus 14 extra bits (16383), which is 65536: exactly this much
// history must survive a slide.
constexpr size_t kWindow = 1 << 16;
// Decoded bytes gather after the window's worth of history; a match never needs to wrap.
constexpr size_t kSlice = 1 << 18;
// Slack after the buffer: matches are copied eight bytes at a time and may overshoot.
constexpr size_t kSlack = 16;

// Index widths of the primary tables, 1024 and 256 entries; a longer code costs a second look in a
// subtable.
constexpr unsigned kLiteralBits = 10;
constexpr unsigned kDistanceBits = 8;
constexpr unsigned kEndOfBlock = 256;
// Also the largest count a dynamic header can give (31 + 257), so its lengths fit the array in
// DynamicCodes.
constexpr unsigned kLiteralCodes = 288;
constexpr unsigned kDistanceCodes = 32;

// A value is base plus extraBits raw bits: {19, 2} covers 19 to 22.
struct Code {
    uint32_t base;
    uint8_t extraBits;
};

// Length codes 257 to 285; deflate64 gives the last one 16 extra bits on a base of 3.
constexpr std::array<Code, 29> kLengths = {{
    {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 1}, {13, 1},
    {15, 1}, {17, 1}, {19, 2}, {23, 2}, {27, 2}, {31, 2}, {35, 3}, {43, 3}, {51, 3}, {59, 3},
    {67, 4}, {83, 4}, {99, 4}, {115, 4}, {131, 5}, {163, 5}, {195, 5}, {227, 5}, {3, 16},
}};

// Distance codes 0 to 31; 30 and 31 are deflate64's.
constexpr std::array<Code, 32> kDistances = {{
    {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {7, 1}, {9, 2}, {13, 2}, {17, 3}, {25, 3},
    {33, 4}, {49, 4}, {65, 5}, {97, 5}, {129, 6}, {193, 6}, {257, 7}, {385, 7}, {513, 8}, {769, 8},
    {1025, 9}, {1537, 9}, {2049, 10}, {3073, 10}, {4097, 11}, {6145, 11}, {8193, 12}, {12289, 12},
    {16385, 13}, {24577, 13}, {32769, 14}, {49153, 14},
}};

// The order the code length code's lengths come in.
constexpr std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

class Deflate64Decoder final : public Decoder {
public:
    Deflate64Decoder() : buffer_(kWindow + kSlice + kSlack) {}

    // The buffer keeps the previous entry's bytes, but total_ at 0 stops matches from reaching
    // them. The fixed tables stay built, since they are the same for every entry.
    void Start(const DecoderSetup&) override {
        state_ = State::BlockHeader;
        lastBlock_ = false;
        input_.Reset();
        position_ = 0;
        handedOut_ = 0;
        total_ = 0;
        copyLeft_ = 0;
        storedLeft_ = 0;
    }

    DecodeStep Decode(std::span<const uint8_t> input, bool inputEnds, std::span<uint8_t> output) override {
        input_.Feed(input);
        inputEnds_ = inputEnds;
        size_t produced = 0;
        for (;;) {
            produced += HandOut(output.subspan(produced));
            if (produced == output.size() || state_ == State::Done) break;
            // Output room is left here, so HandOut has emptied the buffer and Slide drops nothing
            // the caller still needs.
            if (position_ == kWindow + kSlice) Slide();
            // Bytes decoded before the input ran out stay in the buffer, and the next call hands
            // them out first.
            if (!Step()) break;
        }
        // The last block may be decoded while the output is too small for it; the stream is
        // finished only when the buffer is empty too.
        const bool finished = state_ == State::Done && handedOut_ == position_;
        return {static_cast<size_t>(input_.next() - input.data()), produced, finished};
    }

private:
    enum class State { BlockHeader, Stored, Codes, Done };

    size_t HandOut(std::span<uint8_t> output) {
        const size_t count = std::min(output.size(), position_ - handedOut_);
        std::memcpy(output.data(), buffer_.data() + handedOut_, count);
        handedOut_ += count;
        return count;
    }

    // Keeps the last window's worth of bytes (all handed out) and frees the rest.
    void Slide() {
        std::memmove(buffer_.data(), buffer_.data() + position_ - kWindow, kWindow);
        // total_ is not lowered with position_: it counts the whole entry, while position_ is only
        // a place in the buffer.
        position_ = handedOut_ = kWindow;
    }

    // Decodes until the buffer is full, the stream ends, or (false) the input runs out.
    bool Step() {
        try {
            switch (state_) {
            case State::BlockHeader: BlockHeader(); return true;
            case State::Stored: return Stored();
            case State::Codes: return Codes();
            case State::Done: return true;
            }
        } catch (const NeedInput&) {
            // NeedInput is an ordinary pause while more input may come, and a truncated stream
            // once none can.
            if (inputEnds_) throw UnpackError(FailureKind::EndsEarly);
            return false;
        }
        return true;
    }

    uint32_t TakeBits(unsigned count) { return input_.TakeBits(count); }

    // Looks the next code up in the bits at hand, which may be fewer than the code needs near the
    // end of the input. Nothing is dropped until the code is known to be complete.
    unsigned TakeSymbol(const HuffmanTable& table) {
        if (input_.bitCount() < HuffmanTable::kMaxCodeLength) input_.Refill();
        const HuffmanTable::Symbol symbol = table.Decode(input_.bits());
        if (symbol.length == 0) {
            // With fewer bits than the longest code, the zero padding may have led to a gap that
            // the real bits would avoid, so this is not yet damage.
            if (input_.bitCount() < table.longest()) throw NeedInput{};
            throw UnpackError(FailureKind::Damaged);
        }
        // The match relied on padding bits, so the true symbol may be another one.
        if (symbol.length > input_.bitCount()) throw NeedInput{};
        input_.Drop(symbol.length);
        return symbol.value;
    }

    void BlockHeader() {
        // The block just decoded was the last one, so the stream ends without reading another bit.
        if (lastBlock_) {
            state_ = State::Done;
            return;
        }
        const BitInput::Mark start = input_.Here();
        try {
            const bool last = TakeBits(1);
            switch (TakeBits(2)) {
            case 0: StoredHeader(); break;
            case 1: FixedCodes(); break;
            case 2: DynamicCodes(); break;
            default: throw UnpackError(FailureKind::Damaged);
            }
            // Set only after the whole header is read. Set earlier, a header cut off by the
            // input's end would find the flag on its second reading and end the stream without its
            // last block.
            lastBlock_ = last;
        } catch (const NeedInput&) {
            input_.Back(start);
            throw;
        }
    }

    void StoredHeader() {
        // Skips to the next byte boundary: with 13 bits at hand, 5 belong to a byte already begun
        // and are dropped.
        TakeBits(input_.bitCount() & 7);
        const uint32_t length = TakeBits(16);
        const uint32_t complement = TakeBits(16);
        // The second number is the first with its bits inverted: length 5 must come with 0xFFFA.
        if ((length ^ 0xFFFF) != complement) throw UnpackError(FailureKind::Damaged);
        storedLeft_ = length;
        state_ = State::Stored;
    }

    bool Stored() {
        while (storedLeft_ > 0 && position_ < kWindow + kSlice) {
            // Whole bytes already pulled into the bit buffer come before those at next(), so they
            // must go out first.
            if (input_.bitCount() >= 8) {
                const auto byte = static_cast<uint8_t>(TakeBits(8));
                buffer_[position_++] = byte;
                --storedLeft_;
                ++total_;
                continue;
            }
            // The bit buffer is empty (the stored data starts on a byte), but a quick refill
            // may have left a peek at the bytes about to be copied in its upper bits.
            input_.DropPeek();
            const size_t count = std::min<size_t>({storedLeft_, input_.bytesLeft(), kWindow + kSlice - position_});
            // The loop condition leaves room and bytes to copy, so a zero count means no input. No
            // rewind is needed: storedLeft_ already accounts for each byte copied.
            if (count == 0) throw NeedInput{};
            std::memcpy(buffer_.data() + position_, input_.next(), count);
            input_.Skip(count);
            position_ += count;
            storedLeft_ -= count;
            total_ += count;
        }
        // A stored block of length 0 skips the loop and comes straight here.
        if (storedLeft_ == 0) state_ = State::BlockHeader;
        return true;
    }

    void FixedCodes() {
        if (!fixedBuilt_) {
            std::array<uint8_t, kLiteralCodes> literals{};
            std::fill(literals.begin(), literals.begin() + 144, 8);
            std::fill(literals.begin() + 144, literals.begin() + 256, 9);
            std::fill(literals.begin() + 256, literals.begin() + 280, 7);
            std::fill(literals.begin() + 280, literals.end(), 8);
            std::array<uint8_t, kDistanceCodes> distances{};
            distances.fill(5);
            // Both codes fill their space exactly, so Build cannot refuse them. Literal symbols
            // 286 and 287 have codes only to complete it; Codes refuses them.
            fixedLiterals_.Build(literals, kLiteralBits);
            fixedDistances_.Build(distances, kDistanceBits);
            fixedBuilt_ = true;
        }
        literals_ = &fixedLiterals_;
        distances_ = &fixedDistances_;
        state_ = State::Codes;
    }

    void DynamicCodes() {
        const unsigned literalCount = TakeBits(5) + 257;
        const unsigned distanceCount = TakeBits(5) + 1;
        const unsigned codeLengthCount = TakeBits(4) + 4;
        std::array<uint8_t, 19> codeLengthLengths{};
        // Lengths not sent stay 0, meaning unused: with a count of 4, only symbols 16, 17, 18 and
        // 0 can have codes.
        for (unsigned i = 0; i < codeLengthCount; ++i)
            codeLengthLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(TakeBits(3));
        if (!codeLengths_.Build(codeLengthLengths, 7)) throw UnpackError(FailureKind::Damaged);

        std::array<uint8_t, kLiteralCodes + kDistanceCodes> lengths{};
        const unsigned count = literalCount + distanceCount;
        // Literal and distance lengths form one sequence, so a repeat may run from the end of the
        // first into the second.
        for (unsigned i = 0; i < count;) {
            const unsigned symbol = TakeSymbol(codeLengths_);
            if (symbol < 16) {
                lengths[i++] = static_cast<uint8_t>(symbol);
                continue;
            }
            unsigned repeat = 0;
            uint8_t value = 0;
            if (symbol == 16) {
                // Symbol 16 repeats the previous length, and at the start there is none.
                if (i == 0) throw UnpackError(FailureKind::Damaged);
                value = lengths[i - 1];
                repeat = 3 + TakeBits(2);
            } else if (symbol == 17) {
                repeat = 3 + TakeBits(3);
            } else {
                repeat = 11 + TakeBits(7);
            }
            // Keeps the fill inside the announced counts: with 258 lengths in all and 250 read, a
            // repeat of 11 is refused, as only 8 are left.
            if (repeat > count - i) throw UnpackError(FailureKind::Damaged);
            std::fill_n(lengths.begin() + i, repeat, value);
            i += repeat;
        }
        // Without a code for this symbol the block could never end.
        if (lengths[kEndOfBlock] == 0) throw UnpackError(FailureKind::Damaged);
        // Incomplete codes pass Build. A block of literals alone may thus have no distance codes,
        // and a match in it then fails in TakeSymbol.
        if (!dynamicLiterals_.Build(std::span(lengths).first(literalCount), kLiteralBits) ||
            !dynamicDistances_.Build(std::span(lengths).subspan(literalCount, distanceCount), kDistanceBits))
            throw UnpackError(FailureKind::Damaged);
        literals_ = &dynamicLiterals_;
        distances_ = &dynamicDistances_;
        state_ = State::Codes;
    }

    // Copies what is left of the current match, as far as the buffer goes.
    void CopyMatch() {
        // A match can be 65538 bytes long and may not fit before the buffer's end. The rest stays
        // in copyLeft_ until Slide has made room, with its source still inside the kept window.
        const size_t count = std::min<size_t>(copyLeft_, kWindow + kSlice - position_);
        uint8_t* to = buffer_.data() + position_;
        const uint8_t* from = to - copyDistance_;
        if (copyDistance_ >= 8) {
            // Eight at a time: each piece reads only bytes already written.
            for (size_t done = 0; done < count; done += 8) std::memcpy(to + done, from + done, 8);
        } else if (copyDistance_ == 1) {
            std::memset(to, *from, count);
        } else {
            // The source overlaps bytes this loop is writing, so the order matters: distance 3 and
            // length 5 after "abc" must give "abcab".
            for (size_t i = 0; i < count; ++i) to[i] = from[i];
        }
        position_ += count;
        total_ += count;
        copyLeft_ -= count;
    }

    bool Codes() {
        // Finishes a match that the buffer's end cut short before reading another symbol.
        if (copyLeft_ > 0) CopyMatch();
        const HuffmanTable& literals = *literals_;
        const HuffmanTable& distances = *distances_;
        // One handler for the whole loop rather than one per symbol: a symbol cut off by
        // the end of the input is read again, from its mark, once more input has come.
        BitInput::Mark start = input_.Here();
        try {
            while (position_ < kWindow + kSlice) {
                // The mark covers a whole match: if the input ends within the distance, the length
                // is read again too, and nothing has been written for it yet.
                start = input_.Here();
                const unsigned symbol = TakeSymbol(literals);
                if (symbol < 256) {
                    buffer_[position_++] = static_cast<uint8_t>(symbol);
                    ++total_;
                    continue;
                }
                if (symbol == kEndOfBlock) {
                    state_ = State::BlockHeader;
                    return true;
                }
                // Symbols 286 and 287 can have codes but stand for no length.
                if (symbol - 257 >= kLengths.size()) throw UnpackError(FailureKind::Damaged);
                const Code length = kLengths[symbol - 257];
                // Symbol 266 picks {13, 1}, so a following 1 bit gives a length of 14.
                const uint32_t matchLength = length.base + TakeBits(length.extraBits);
                const Code distance = kDistances[TakeSymbol(distances)];
                const uint32_t matchDistance = distance.base + TakeBits(distance.extraBits);
                // Together with the kept window this holds the copy's source inside the buffer and
                // within this entry's own bytes.
                if (matchDistance > total_) throw UnpackError(FailureKind::Damaged);
                copyLeft_ = matchLength;
                copyDistance_ = matchDistance;
                CopyMatch();
            }
        } catch (const NeedInput&) {
            input_.Back(start);
            throw;
        }
        return true;
    }

    // Up to kWindow bytes of history after a slide, then new output up to kWindow + kSlice, then
    // the slack. Before the first slide, output starts at 0.
    std::vector<uint8_t> buffer_;
    size_t position_ = 0;   // where the next decoded byte goes
    size_t handedOut_ = 0;  // bytes before this are given to the caller
    uint64_t total_ = 0;    // bytes decoded in all: how far back a match may reach

    BitInput input_;
    bool inputEnds_ = false;

    State state_ = State::BlockHeader;
    bool lastBlock_ = false;
    // What is left of the current stored block or match; both outlast a call to Step.
    size_t storedLeft_ = 0;
    size_t copyLeft_ = 0;
    size_t copyDistance_ = 0;

    HuffmanTable codeLengths_;
    HuffmanTable dynamicLiterals_;
    HuffmanTable dynamicDistances_;
    HuffmanTable fixedLiterals_;
    HuffmanTable fixedDistances_;
    bool fixedBuilt_ = false;
    // The current block's tables, pointing at the fixed or dynamic pair in this object.
    const HuffmanTable* literals_ = nullptr;
    const HuffmanTable* distances_ = nullptr;
};

}  // namespace

std::unique_ptr<Decoder> MakeDeflate64Decoder() { return std::make_unique<Deflate64Decoder>(); }

}  // namespace tolvane::archiver::codecs
