#include "archiver/codecs/bzip2_block.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "archiver/codecs/bzip2_random.h"

namespace tolvane::archiver::codecs::bzip2 {
namespace {

constexpr unsigned kMinGroups = 2;
constexpr unsigned kMaxGroups = 6;
constexpr unsigned kGroupSymbols = 50;  // symbols coded by one selector's table
// RUNA, RUNB, the move-to-front positions 1 to 255, the end of the block.
constexpr unsigned kMaxAlphabet = 258;
// Selectors past this many are read and ignored, as libbz2 does: some encoders round
// their count up, and no block has symbols for more.
constexpr unsigned kMaxSelectors = 18002;
constexpr unsigned kLongestCode = 20;
// libbz2 refuses a run once its symbols' weight reaches this, before the run could
// overflow its count; runs of any real block stop far below it.
constexpr uint32_t kRunWeightLimit = uint32_t{2} << 20;
// Codes of up to this many bits are read with one look in a table.
constexpr unsigned kFastBits = 10;

enum : unsigned { kRunA = 0, kRunB = 1 };

// Reads most significant bit first, as bzip2 writes. Up to 64 bits are held, the next one
// at the top.
class BitReader {
public:
    BitReader(const uint8_t* begin, const uint8_t* end) : begin_(begin), next_(begin), end_(end) {}

    // True when n bits (at most 32) are at hand.
    bool Has(unsigned n) {
        if (count_ < n) Refill();
        return count_ >= n;
    }
    // The next n bits (1 to 32) without taking them: Has(n) first.
    uint32_t Peek(unsigned n) const { return static_cast<uint32_t>(bits_ >> (64 - n)); }
    void Drop(unsigned n) {
        bits_ <<= n;
        count_ -= n;
    }
    // False when the data ends first.
    bool Take(unsigned n, uint32_t& value) {
        if (!Has(n)) return false;
        value = Peek(n);
        Drop(n);
        return true;
    }
    // Bits taken since the start.
    uint64_t position() const { return static_cast<uint64_t>(next_ - begin_) * 8 - count_; }

private:
    void Refill() {
        if (end_ - next_ >= 8) {
            uint64_t word = 0;
            for (int i = 0; i < 8; ++i) word = (word << 8) | next_[i];
            // Bits below the whole bytes taken show the next byte early; the next refill
            // puts the same bits in the same places.
            bits_ |= word >> count_;
            next_ += (63 - count_) >> 3;
            count_ |= 56;
            return;
        }
        for (; count_ <= 56 && next_ < end_; count_ += 8) bits_ |= static_cast<uint64_t>(*next_++) << (56 - count_);
    }

    const uint8_t* begin_;
    const uint8_t* next_;
    const uint8_t* end_;
    uint64_t bits_ = 0;
    unsigned count_ = 0;
};

// One of a block's Huffman codes, built as libbz2 builds it (per code length: the largest
// code, and where its symbols start in a list of symbols by length), so that code lengths
// that describe no proper code decode to what they decode to there. Codes of up to
// kFastBits bits are also in a table read with one look.
struct Code {
    std::array<int32_t, 23> limit;
    std::array<int32_t, 23> base;
    std::array<uint16_t, kMaxAlphabet> symbols;  // by length, then by value
    unsigned shortest;
    // length << 9 | symbol, or 0 for bits that start a longer code (or none)
    std::array<uint16_t, 1 << kFastBits> fast;

    void Build(const uint8_t* lengths, unsigned alphabet);
    // The symbol whose code starts the next bits, libbz2's way: from the shortest length,
    // a bit more at a time, while the bits so far lie above that length's largest code.
    BlockOutcome Read(BitReader& in, unsigned& symbol) const;
    // The same, with kLongestCode + 1 bits at hand.
    BlockOutcome ReadHeld(BitReader& in, unsigned& symbol) const;
};

void Code::Build(const uint8_t* lengths, unsigned alphabet) {
    const auto [low, high] = std::minmax_element(lengths, lengths + alphabet);
    shortest = *low;
    const unsigned longest = *high;
    symbols.fill(0);
    unsigned at = 0;
    for (unsigned length = shortest; length <= longest; ++length)
        for (unsigned symbol = 0; symbol < alphabet; ++symbol)
            if (lengths[symbol] == length) symbols[at++] = static_cast<uint16_t>(symbol);
    base.fill(0);
    for (unsigned symbol = 0; symbol < alphabet; ++symbol) ++base[lengths[symbol] + 1];
    for (size_t length = 1; length < base.size(); ++length) base[length] += base[length - 1];
    limit.fill(0);
    int32_t next = 0;
    for (unsigned length = shortest; length <= longest; ++length) {
        next += base[length + 1] - base[length];
        limit[length] = next - 1;
        next <<= 1;
    }
    for (unsigned length = shortest + 1; length <= longest; ++length)
        base[length] = ((limit[length - 1] + 1) << 1) - base[length];

    for (uint32_t bits = 0; bits < fast.size(); ++bits) {
        uint16_t entry = 0;
        for (unsigned length = shortest; length <= kFastBits; ++length) {
            const int32_t code = static_cast<int32_t>(bits >> (kFastBits - length));
            if (code > limit[length]) continue;
            const int32_t index = code - base[length];
            if (index >= 0 && index < static_cast<int32_t>(kMaxAlphabet))
                entry = static_cast<uint16_t>(length << 9 | symbols[index]);
            break;
        }
        fast[bits] = entry;
    }
}

BlockOutcome Code::Read(BitReader& in, unsigned& symbol) const {
    unsigned length = shortest;
    uint32_t code = 0;
    if (!in.Take(length, code)) return BlockOutcome::NeedsInput;
    for (;;) {
        if (length > kLongestCode) return BlockOutcome::Damaged;
        if (static_cast<int32_t>(code) <= limit[length]) break;
        uint32_t bit = 0;
        if (!in.Take(1, bit)) return BlockOutcome::NeedsInput;
        code = (code << 1) | bit;
        ++length;
    }
    const int32_t index = static_cast<int32_t>(code) - base[length];
    if (index < 0 || index >= static_cast<int32_t>(kMaxAlphabet)) return BlockOutcome::Damaged;
    symbol = symbols[index];
    return BlockOutcome::Decoded;
}

BlockOutcome Code::ReadHeld(BitReader& in, unsigned& symbol) const {
    if (const uint16_t entry = fast[in.Peek(kFastBits)]) {
        in.Drop(entry >> 9);
        symbol = entry & 0x1FF;
        return BlockOutcome::Decoded;
    }
    unsigned length = shortest;
    for (;;) {
        if (length > kLongestCode) return BlockOutcome::Damaged;
        if (static_cast<int32_t>(in.Peek(length)) <= limit[length]) break;
        ++length;
    }
    const int32_t index = static_cast<int32_t>(in.Peek(length)) - base[length];
    if (index < 0 || index >= static_cast<int32_t>(kMaxAlphabet)) return BlockOutcome::Damaged;
    in.Drop(length);
    symbol = symbols[index];
    return BlockOutcome::Decoded;
}

// The order of a block's header, each step as libbz2 checks it.
struct Header {
    uint32_t crc = 0;
    bool randomised = false;
    uint32_t origin = 0;  // where, in the sorted order, the block's first rotation stands
    unsigned used = 0;    // byte values the block holds
    std::array<uint8_t, 256> values{};  // those values, smallest first
    unsigned groups = 0;
    unsigned selectorCount = 0;
};

}  // namespace

struct BlockDecoder::Tables {
    std::array<uint8_t, kMaxSelectors> selectors;
    std::array<Code, kMaxGroups> codes;
};

BlockDecoder::BlockDecoder() : tables_(std::make_unique<Tables>()) {}
BlockDecoder::~BlockDecoder() = default;

namespace {

BlockOutcome ReadHeader(BitReader& in, unsigned level, Header& header, std::array<uint8_t, kMaxSelectors>& selectors) {
    constexpr BlockOutcome kCut = BlockOutcome::NeedsInput;
    constexpr BlockOutcome kDamaged = BlockOutcome::Damaged;
    uint32_t high = 0, low = 0;
    if (!in.Take(24, high) || !in.Take(24, low)) return kCut;
    if ((uint64_t{high} << 24 | low) != kBlockSignature) return kDamaged;
    if (!in.Take(16, high) || !in.Take(16, low)) return kCut;
    header.crc = high << 16 | low;
    uint32_t value = 0;
    if (!in.Take(1, value)) return kCut;
    header.randomised = value != 0;
    if (!in.Take(24, header.origin)) return kCut;
    if (header.origin > 10 + 100000 * level) return kDamaged;

    uint32_t used16 = 0;
    if (!in.Take(16, used16)) return kCut;
    header.used = 0;
    for (unsigned high4 = 0; high4 < 16; ++high4) {
        if (!(used16 & (0x8000u >> high4))) continue;
        uint32_t used = 0;
        if (!in.Take(16, used)) return kCut;
        for (unsigned low4 = 0; low4 < 16; ++low4)
            if (used & (0x8000u >> low4)) header.values[header.used++] = static_cast<uint8_t>(high4 * 16 + low4);
    }
    if (header.used == 0) return kDamaged;

    if (!in.Take(3, value)) return kCut;
    header.groups = value;
    if (header.groups < kMinGroups || header.groups > kMaxGroups) return kDamaged;
    if (!in.Take(15, value)) return kCut;
    header.selectorCount = value;
    if (header.selectorCount < 1) return kDamaged;
    // Each selector is a table's place in a move-to-front list, in unary.
    std::array<uint8_t, kMaxGroups> order{};
    for (unsigned group = 0; group < kMaxGroups; ++group) order[group] = static_cast<uint8_t>(group);
    for (unsigned i = 0; i < header.selectorCount; ++i) {
        unsigned place = 0;
        for (;;) {
            if (!in.Take(1, value)) return kCut;
            if (value == 0) break;
            if (++place >= header.groups) return kDamaged;
        }
        if (i >= kMaxSelectors) continue;
        const uint8_t group = order[place];
        std::memmove(&order[1], &order[0], place);
        order[0] = group;
        selectors[i] = group;
    }
    header.selectorCount = std::min(header.selectorCount, kMaxSelectors);
    return BlockOutcome::Decoded;
}

// Each table's code lengths, the first in 5 bits, then each from the one before by steps
// of one up or down.
BlockOutcome ReadCodes(BitReader& in, const Header& header, std::array<Code, kMaxGroups>& codes) {
    std::array<uint8_t, kMaxAlphabet> lengths{};
    const unsigned alphabet = header.used + 2;
    for (unsigned group = 0; group < header.groups; ++group) {
        uint32_t length = 0;
        if (!in.Take(5, length)) return BlockOutcome::NeedsInput;
        for (unsigned symbol = 0; symbol < alphabet; ++symbol) {
            for (;;) {
                if (length < 1 || length > kLongestCode) return BlockOutcome::Damaged;
                uint32_t bit = 0;
                if (!in.Take(1, bit)) return BlockOutcome::NeedsInput;
                if (bit == 0) break;
                if (!in.Take(1, bit)) return BlockOutcome::NeedsInput;
                length = bit ? length - 1 : length + 1;
            }
            lengths[symbol] = static_cast<uint8_t>(length);
        }
        codes[group].Build(lengths.data(), alphabet);
    }
    return BlockOutcome::Decoded;
}

// Sets up the inverse sort. links[i]'s low byte is the i-th byte of the sorted rotations'
// last column; above it goes the row that follows row i, and back[i] gets the row before
// it with its byte.
void LinkRows(uint32_t* links, uint32_t* back, uint32_t count, const std::array<uint32_t, 256>& counts) {
    std::array<uint32_t, 256> start{};
    for (unsigned value = 1; value < 256; ++value) start[value] = start[value - 1] + counts[value - 1];
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t value = links[i] & 0xFF;
        const uint32_t row = start[value]++;
        links[row] |= i << 8;
        back[i] = row << 8 | value;
    }
}

// The walk from row to following row, starting after the origin's, gives the block's bytes
// in order (libbz2's walk). Each step is a load that waits on the one before and mostly
// misses the cache, which makes the walk a block's slowest part. So it goes from both ends
// at once, forward from the start and back from the origin's row: two chains of misses that
// overlap, and a job walks its blocks (up to four) side by side. The halves meet where
// they should when the rows form one cycle, as the sort of any real block does; where they
// do not (made-up data), the block is walked again libbz2's way.
struct Walk {
    const uint32_t* links;
    const uint32_t* back;
    uint8_t* out;
    uint32_t count;
    uint32_t origin;
    uint32_t forward = 0;   // the row of the next byte from the start
    uint32_t backward = 0;  // the row of the next byte from the end
    uint32_t taken = 0;     // bytes from each end so far

    void Start() {
        forward = links[origin] >> 8;
        backward = origin;
    }
    uint32_t half() const { return count / 2; }
    // A byte from each end.
    void Step() {
        const uint32_t ahead = links[forward];
        const uint32_t behind = back[backward];
        out[taken] = static_cast<uint8_t>(ahead);
        out[count - 1 - taken] = static_cast<uint8_t>(behind);
        forward = ahead >> 8;
        backward = behind >> 8;
        ++taken;
    }
    void Finish() {
        const bool met = count % 2 ? backward == forward : links[backward] >> 8 == forward;
        if (met) {
            if (count % 2) out[count / 2] = static_cast<uint8_t>(links[forward]);
            return;
        }
        uint32_t at = links[origin] >> 8;
        for (uint32_t i = 0; i < count; ++i) {
            at = links[at];
            out[i] = static_cast<uint8_t>(at);
            at >>= 8;
        }
    }
};

// The first steps of Count walks side by side, each walk's rows in locals of their own:
// the steps are a chain of loads that miss the cache, and the fewer other instructions
// between them, the more of the walks' loads are in flight at once.
template <size_t Count>
void StepTogether(std::span<Walk> walks, uint32_t steps) {
    std::array<const uint32_t*, Count> links, back;
    std::array<uint8_t*, Count> head, tail;
    std::array<uint32_t, Count> forward, backward;
    for (size_t k = 0; k < Count; ++k) {
        links[k] = walks[k].links;
        back[k] = walks[k].back;
        head[k] = walks[k].out;
        tail[k] = walks[k].out + walks[k].count - 1;
        forward[k] = walks[k].forward;
        backward[k] = walks[k].backward;
    }
    for (uint32_t i = 0; i < steps; ++i)
        for (size_t k = 0; k < Count; ++k) {
            const uint32_t ahead = links[k][forward[k]];
            const uint32_t behind = back[k][backward[k]];
            head[k][i] = static_cast<uint8_t>(ahead);
            *(tail[k] - i) = static_cast<uint8_t>(behind);
            forward[k] = ahead >> 8;
            backward[k] = behind >> 8;
        }
    for (size_t k = 0; k < Count; ++k) {
        walks[k].forward = forward[k];
        walks[k].backward = backward[k];
        walks[k].taken = steps;
    }
}

// The walks' halves step by step side by side, then what the longer ones have left.
void WalkTogether(std::span<Walk> walks) {
    if (walks.empty()) return;
    uint32_t both = UINT32_MAX;
    for (Walk& walk : walks) {
        walk.Start();
        both = std::min(both, walk.half());
    }
    static_assert(BlockDecoder::kMostTogether == 4, "StepTogether is given every count up to four");
    switch (walks.size()) {
    case 1: StepTogether<1>(walks, both); break;
    case 2: StepTogether<2>(walks, both); break;
    case 3: StepTogether<3>(walks, both); break;
    default: StepTogether<4>(walks, both); break;
    }
    for (Walk& walk : walks) {
        while (walk.taken < walk.half()) walk.Step();
        walk.Finish();
    }
}

// The byte at place in a move-to-front list, taken to the front: the bytes above it move one
// down. Eight bytes at a time from the top, each word read before any of it is written
// over: a call to the C runtime's memmove for every symbol cost more than the rest of the
// symbol's decoding, and its places average a hundred on data that does not compress.
uint8_t MoveToFront(std::array<uint8_t, 256>& list, unsigned place) {
    uint8_t* const bytes = list.data();
    const uint8_t value = bytes[place];
    unsigned top = place;
    for (; top >= 8; top -= 8) {
        uint64_t word;
        std::memcpy(&word, bytes + top - 8, sizeof word);
        std::memcpy(bytes + top - 7, &word, sizeof word);
    }
    // The last few (fewer than eight) in one word as well, the bytes above them kept: a
    // loop of single bytes here is one the compiler turns into a call to memmove.
    if (top > 0) {
        static_assert(std::endian::native == std::endian::little, "bytes[0] is the word's lowest");
        uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        const uint64_t moved = ((uint64_t{1} << (8 * top)) - 1) << 8;  // bytes 1 to top
        word = (word & ~moved) | ((word << 8) & moved);
        std::memcpy(bytes, &word, sizeof word);
    }
    bytes[0] = value;
    return value;
}

}  // namespace

BlockOutcome BlockDecoder::Read(std::span<const uint8_t> data, uint64_t bit, unsigned level, SortedBlock& block) {
    if (bit / 8 >= data.size()) return BlockOutcome::NeedsInput;
    BitReader in(data.data() + bit / 8, data.data() + data.size());
    uint32_t skipped = 0;
    if (bit % 8 != 0 && !in.Take(static_cast<unsigned>(bit % 8), skipped)) return BlockOutcome::NeedsInput;

    Header header;
    std::array<uint8_t, kMaxSelectors>& selectors = tables_->selectors;
    std::array<Code, kMaxGroups>& codes = tables_->codes;
    if (const BlockOutcome outcome = ReadHeader(in, level, header, selectors); outcome != BlockOutcome::Decoded)
        return outcome;
    if (const BlockOutcome outcome = ReadCodes(in, header, codes); outcome != BlockOutcome::Decoded) return outcome;

    const uint32_t capacity = 100000 * level;
    // Room for the largest block, made once and left uninitialised: its pages are touched
    // only as far as a block reaches, so a small one costs little, and nothing is copied or
    // mapped again as a block grows (Wine's heap maps blocks this large on their own, and
    // unmapping them stalls every thread of the process).
    if (room_ < capacity) {
        links_.reset();
        back_.reset();
        room_ = 0;
        links_.reset(new uint32_t[capacity]);
        back_.reset(new uint32_t[capacity]);
        room_ = capacity;
    }
    uint32_t* const links = links_.get();
    std::array<uint32_t, 256> counts{};
    std::array<uint8_t, 256> front = header.values;  // the move-to-front list
    const unsigned endOfBlock = header.used + 1;
    uint32_t count = 0;
    uint32_t run = 0;
    uint32_t runWeight = 0;  // of the run's next symbol; 0 outside a run
    for (unsigned group = 0;; ++group) {
        if (group >= header.selectorCount) return BlockOutcome::Damaged;
        const Code& code = codes[selectors[group]];
        for (unsigned left = kGroupSymbols; left > 0; --left) {
            unsigned symbol = 0;
            const BlockOutcome read = in.Has(kLongestCode + 1) ? code.ReadHeld(in, symbol) : code.Read(in, symbol);
            if (read != BlockOutcome::Decoded) return read;
            if (symbol <= kRunB) {
                // A run of the list's first byte, its length in bijective base 2.
                if (runWeight == 0) {
                    runWeight = 1;
                    run = 0;
                }
                if (runWeight >= kRunWeightLimit) return BlockOutcome::Damaged;
                run += (symbol + 1) * runWeight;
                runWeight <<= 1;
                continue;
            }
            if (runWeight != 0) {
                if (run > capacity - count) return BlockOutcome::Damaged;
                const uint8_t value = front[0];
                counts[value] += run;
                std::fill_n(links + count, run, value);
                count += run;
                runWeight = 0;
            }
            if (symbol == endOfBlock) {
                if (header.origin >= count) return BlockOutcome::Damaged;
                block.bytes.resize(count);
                LinkRows(links, back_.get(), count, counts);
                origin_ = header.origin;
                block.crc = header.crc;
                block.randomised = header.randomised;
                block.endBit = bit / 8 * 8 + in.position();
                return BlockOutcome::Decoded;
            }
            if (count >= capacity) return BlockOutcome::Damaged;
            const uint8_t value = MoveToFront(front, symbol - 1);
            ++counts[value];
            links[count++] = value;
        }
    }
}

void BlockDecoder::Unsort(std::span<BlockDecoder* const> decoders, std::span<SortedBlock* const> blocks) {
    std::array<Walk, kMostTogether> walks{};
    const size_t count = std::min(decoders.size(), walks.size());
    for (size_t i = 0; i < count; ++i)
        walks[i] = {decoders[i]->links_.get(), decoders[i]->back_.get(), blocks[i]->bytes.data(),
                    static_cast<uint32_t>(blocks[i]->bytes.size()), decoders[i]->origin_};
    WalkTogether(std::span(walks.data(), count));
    for (size_t i = 0; i < count; ++i)
        if (blocks[i]->randomised) Derandomise(blocks[i]->bytes);
}

}  // namespace tolvane::archiver::codecs::bzip2
