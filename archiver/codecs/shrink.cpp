#include "archiver/codecs/shrink.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "archiver/base/unpack_error.h"

namespace tolvane::archiver::codecs {
namespace {

constexpr unsigned kMaxBits = 13;
constexpr unsigned kCodes = 1u << kMaxBits;
constexpr unsigned kEscape = 256;
constexpr unsigned kFirstFree = 257;
constexpr uint16_t kFree = 0xFFFF;   // a parent value: the code is unused
constexpr uint16_t kRoot = 0xFFFE;   // a parent value: a single byte

class ShrinkDecoder final : public Decoder {
public:
    void Start(const DecoderSetup& setup) override {
        size_ = setup.uncompressedSize;
        produced_ = 0;
        bits_ = 0;
        bitCount_ = 0;
        codeSize_ = 9;
        previous_ = -1;
        escaped_ = false;
        pendingBegin_ = pendingEnd_ = 0;
        for (unsigned code = 0; code < kCodes; ++code) {
            parent_[code] = code < kEscape ? kRoot : kFree;
            suffix_[code] = static_cast<uint8_t>(code);
        }
        nextFree_ = kFirstFree;
    }

    DecodeStep Decode(std::span<const uint8_t> input, bool inputEnds, std::span<uint8_t> output) override {
        const uint8_t* in = input.data();
        const uint8_t* const inEnd = in + input.size();
        size_t out = 0;
        for (;;) {
            // The string decoded last, as far as the output takes it and never past the
            // declared size, where the data ends whatever the string says: else the
            // room the writer gives would decide between too long and just right.
            const size_t count = static_cast<size_t>(
                std::min<uint64_t>({pendingEnd_ - pendingBegin_, output.size() - out, size_ - produced_}));
            std::memcpy(output.data() + out, string_.data() + pendingBegin_, count);
            pendingBegin_ += count;
            out += count;
            produced_ += count;
            if (produced_ == size_) return {static_cast<size_t>(in - input.data()), out, true};
            if (out == output.size()) break;
            // Shrink has no end mark: the data ends at the declared size.
            while (bitCount_ < codeSize_ && in < inEnd) {
                bits_ |= static_cast<uint32_t>(*in++) << bitCount_;
                bitCount_ += 8;
            }
            if (bitCount_ < codeSize_) {
                if (inputEnds) throw UnpackError(FailureKind::EndsEarly);
                break;
            }
            const unsigned code = bits_ & ((1u << codeSize_) - 1);
            bits_ >>= codeSize_;
            bitCount_ -= codeSize_;
            Take(code);
        }
        return {static_cast<size_t>(in - input.data()), out, false};
    }

private:
    void Take(unsigned code) {
        if (escaped_) {
            escaped_ = false;
            if (code == 1 && codeSize_ < kMaxBits) ++codeSize_;
            else if (code == 2) PartialClear();
            else throw UnpackError(FailureKind::Damaged);
            return;
        }
        if (code == kEscape) {
            escaped_ = true;
            return;
        }
        if (previous_ < 0) {
            if (code >= kEscape) throw UnpackError(FailureKind::Damaged);
            string_[0] = static_cast<uint8_t>(code);
            pendingBegin_ = 0;
            pendingEnd_ = 1;
            previous_ = static_cast<int>(code);
            return;
        }
        // A code not yet in the table can only be the one about to be added: the previous
        // string followed by its own first byte.
        const bool unknown = parent_[code] == kFree;
        if (unknown && code != nextFree_) throw UnpackError(FailureKind::Damaged);
        size_t begin = string_.size();
        unsigned at = unknown ? static_cast<unsigned>(previous_) : code;
        if (unknown) --begin;  // the last byte, filled in below
        for (;;) {
            if (begin == 0) throw UnpackError(FailureKind::Damaged);  // a loop in the table
            if (parent_[at] == kFree) throw UnpackError(FailureKind::Damaged);
            string_[--begin] = suffix_[at];
            if (parent_[at] == kRoot) break;
            at = parent_[at];
        }
        if (unknown) string_.back() = string_[begin];
        pendingBegin_ = begin;
        pendingEnd_ = string_.size();
        if (nextFree_ < kCodes) {
            parent_[nextFree_] = static_cast<uint16_t>(previous_);
            suffix_[nextFree_] = string_[begin];
            FindNextFree();
        }
        previous_ = static_cast<int>(code);
    }

    void FindNextFree() {
        while (nextFree_ < kCodes && parent_[nextFree_] != kFree) ++nextFree_;
    }

    // Frees every code no other code extends. The previous code counts as extended: the
    // entry that follows it is added when the next code comes, as the encoder added it
    // before it cleared.
    void PartialClear() {
        std::array<bool, kCodes> extended{};
        for (unsigned code = kFirstFree; code < kCodes; ++code)
            if (parent_[code] != kFree && parent_[code] != kRoot) extended[parent_[code]] = true;
        if (previous_ >= 0) extended[static_cast<unsigned>(previous_)] = true;
        for (unsigned code = kFirstFree; code < kCodes; ++code)
            if (!extended[code]) parent_[code] = kFree;
        nextFree_ = kFirstFree;
        FindNextFree();
    }

    uint64_t size_ = 0;
    uint64_t produced_ = 0;
    uint32_t bits_ = 0;
    unsigned bitCount_ = 0;
    unsigned codeSize_ = 9;
    int previous_ = -1;
    bool escaped_ = false;
    unsigned nextFree_ = kFirstFree;
    std::array<uint16_t, kCodes> parent_{};
    std::array<uint8_t, kCodes> suffix_{};
    // A string's bytes sit at the end; no string is longer than the table.
    std::array<uint8_t, kCodes> string_{};
    size_t pendingBegin_ = 0;
    size_t pendingEnd_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> MakeShrinkDecoder() { return std::make_unique<ShrinkDecoder>(); }

}  // namespace tolvane::archiver::codecs
