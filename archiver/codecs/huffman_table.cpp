/*
 * Turns a list of code lengths into the lookup tables that Decode indexes. Build first checks that
 * the lengths fit, then numbers the codes canonically and writes each symbol into every slot whose
 * low bits match its code. Codes longer than the primary index share a subtable with others of the
 * same prefix.
 */
#include "archiver/codecs/huffman_table.h"

#include <algorithm>
#include <array>

namespace tolvane::archiver::codecs {
namespace {

// Codes are numbered from their first bit as the highest, but arrive with it lowest: 110 becomes
// 011.
unsigned Reversed(unsigned code, unsigned length) {
    unsigned reversed = 0;
    for (unsigned i = 0; i < length; ++i, code >>= 1) reversed = (reversed << 1) | (code & 1);
    return reversed;
}

}  // namespace

bool HuffmanTable::Build(std::span<const uint8_t> lengths, unsigned primaryBits) {
    std::array<unsigned, kMaxCodeLength + 1> count{};
    for (const uint8_t length : lengths) {
        if (length > kMaxCodeLength) return false;
        ++count[length];
    }
    count[0] = 0;
    longest_ = 0;
    int room = 1;
    for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
        // Codes of this length still free: lengths 1, 2, 2 leave 1, then 0, while a third 2 would
        // give -1.
        room = room * 2 - static_cast<int>(count[length]);
        if (room < 0) return false;
        if (count[length]) longest_ = length;
    }
    // Canonical codes: by length, then by symbol.
    std::array<unsigned, kMaxCodeLength + 2> next{};
    for (unsigned length = 1; length <= kMaxCodeLength; ++length)
        next[length + 1] = (next[length] + count[length]) << 1;

    primaryBits_ = std::min(primaryBits, std::max(longest_, 1u));
    primaryMask_ = (uint64_t{1} << primaryBits_) - 1;
    const unsigned subBits = longest_ > primaryBits_ ? longest_ - primaryBits_ : 0;
    subBits_ = subBits;
    subMask_ = (uint64_t{1} << subBits) - 1;
    // Zero marks a gap, since a leaf holds a length of at least 1.
    entries_.assign(size_t{1} << primaryBits_, 0);

    for (unsigned symbol = 0; symbol < lengths.size(); ++symbol) {
        const unsigned length = lengths[symbol];
        if (length == 0) continue;
        const unsigned code = Reversed(next[length]++, length);
        const uint32_t leaf = (static_cast<uint32_t>(length) << 16) | symbol;
        if (length <= primaryBits_) {
            // The bits above a short code belong to what follows, so each of their values gets the
            // same leaf: with 2 primary bits, code 0 fills slots 0 and 2.
            for (size_t at = code; at < (size_t{1} << primaryBits_); at += size_t{1} << length) entries_[at] = leaf;
            continue;
        }
        const unsigned prefix = code & static_cast<unsigned>(primaryMask_);
        if (!(entries_[prefix] & kLink)) {
            // Subtables are all of one size: a link gives the subtable's number.
            const size_t number = (entries_.size() - (primaryMask_ + 1)) >> subBits;
            entries_[prefix] = kLink | static_cast<uint32_t>(number);
            entries_.resize(entries_.size() + (size_t{1} << subBits), 0);
        }
        const size_t base = (primaryMask_ + 1) + ((entries_[prefix] & 0xFFFF) << subBits);
        const unsigned rest = length - primaryBits_;
        for (size_t at = code >> primaryBits_; at < (size_t{1} << subBits); at += size_t{1} << rest)
            entries_[base + at] = leaf;
    }
    return true;
}

}  // namespace tolvane::archiver::codecs
