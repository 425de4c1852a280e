#pragma once
// Least-significant-bit-first reading of a decoder's input, for the methods whose steps are
// cut off wherever one call's input ends (deflate64, implode). All inline: it sits in their
// inner loops.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace tolvane::archiver::codecs {

// Thrown inside a step when the input of this call runs out mid-way: the decoder goes
// Back() to the step's mark and takes the step again once more input has come.
struct NeedInput {};

class BitInput {
public:
    // Forgets any bits held: a new stream starts.
    void Reset() {
        bits_ = 0;
        bitCount_ = 0;
    }

    // The input of one Decode call; bits held from the last call stay ahead of it.
    void Feed(std::span<const uint8_t> input) {
        in_ = input.data();
        inEnd_ = in_ + input.size();
    }

    const uint8_t* next() const { return in_; }
    size_t bytesLeft() const { return static_cast<size_t>(inEnd_ - in_); }
    uint64_t bits() const { return bits_; }
    unsigned bitCount() const { return bitCount_; }

    // As many whole bytes as fit, from the input of this call. Bits above bitCount() may
    // hold a peek at the bytes not yet taken; a later refill puts the same bytes there.
    void Refill() {
        if (inEnd_ - in_ >= 8) {
            uint64_t word;
            std::memcpy(&word, in_, 8);  // MinGW targets are little-endian
            bits_ |= word << bitCount_;
            in_ += (63 - bitCount_) >> 3;
            bitCount_ |= 56;
            return;
        }
        while (bitCount_ <= 56 && in_ < inEnd_) {
            bits_ |= static_cast<uint64_t>(*in_++) << bitCount_;
            bitCount_ += 8;
        }
    }

    uint32_t TakeBits(unsigned count) {
        if (bitCount_ < count) {
            Refill();
            if (bitCount_ < count) throw NeedInput{};
        }
        const uint32_t value = static_cast<uint32_t>(bits_ & ((uint64_t{1} << count) - 1));
        Drop(count);
        return value;
    }

    void Drop(unsigned count) {
        bits_ >>= count;
        bitCount_ -= count;
    }

    // For taking bytes straight from the input, past the bit buffer, once it is empty: a
    // peek left by a refill must not outlive the bytes it showed.
    void DropPeek() { bits_ = 0; }
    void Skip(size_t count) { in_ += count; }

    struct Mark {
        const uint8_t* in;
        uint64_t bits;
        unsigned bitCount;
    };
    Mark Here() const { return {in_, bits_, bitCount_}; }
    void Back(const Mark& mark) {
        in_ = mark.in;
        bits_ = mark.bits;
        bitCount_ = mark.bitCount;
    }

private:
    const uint8_t* in_ = nullptr;
    const uint8_t* inEnd_ = nullptr;
    uint64_t bits_ = 0;
    unsigned bitCount_ = 0;
};

}  // namespace tolvane::archiver::codecs
