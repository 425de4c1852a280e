#pragma once
// Byte ranges of a file being put together, and the set of them its parts cover.

#include <cstdint>
#include <map>
#include <vector>

namespace tolvane::archiver::assembly {

// Bytes begin to end, end not included.
struct ByteRange {
    uint64_t begin = 0;
    uint64_t end = 0;

    uint64_t size() const { return end - begin; }
    bool empty() const { return end <= begin; }
    bool operator==(const ByteRange&) const = default;
};

// Disjoint ranges, each with a value (which part's bytes lie there), kept in order and
// merged where neighbours carry the same value. Time per call is logarithmic in the number
// of ranges plus the ranges it touches.
template <typename Value>
class RangeMap {
public:
    struct Piece {
        ByteRange range;
        Value value;
    };

    // Gives range the value, over whatever lay there.
    void Set(ByteRange range, Value value) {
        if (range.empty()) return;
        Cut(range.begin);
        Cut(range.end);
        pieces_.erase(pieces_.lower_bound(range.begin), pieces_.lower_bound(range.end));
        pieces_[range.begin] = {range.end, value};
        Merge(range.begin);
    }

    // The pieces inside range, clipped to it, in order; gaps are not listed.
    std::vector<Piece> Within(ByteRange range) const {
        std::vector<Piece> found;
        if (range.empty()) return found;
        auto at = pieces_.upper_bound(range.begin);
        if (at != pieces_.begin()) --at;
        for (; at != pieces_.end() && at->first < range.end; ++at) {
            const ByteRange clipped{std::max(at->first, range.begin), std::min(at->second.end, range.end)};
            if (!clipped.empty()) found.push_back({clipped, at->second.value});
        }
        return found;
    }

    // The parts of range no piece covers.
    std::vector<ByteRange> Gaps(ByteRange range) const {
        std::vector<ByteRange> gaps;
        uint64_t at = range.begin;
        for (const Piece& piece : Within(range)) {
            if (piece.range.begin > at) gaps.push_back({at, piece.range.begin});
            at = piece.range.end;
        }
        if (at < range.end) gaps.push_back({at, range.end});
        return gaps;
    }

    bool Touches(ByteRange range) const { return !Within(range).empty(); }
    // Every piece, in order.
    std::vector<Piece> All() const {
        std::vector<Piece> all;
        for (const auto& [begin, rest] : pieces_) all.push_back({{begin, rest.end}, rest.value});
        return all;
    }

private:
    struct Rest {
        uint64_t end;
        Value value;
    };

    // Splits the piece that holds offset so that one starts there.
    void Cut(uint64_t offset) {
        auto at = pieces_.upper_bound(offset);
        if (at == pieces_.begin()) return;
        --at;
        if (at->first == offset || at->second.end <= offset) return;
        const Rest tail = at->second;
        at->second.end = offset;
        pieces_[offset] = tail;
    }

    void Merge(uint64_t begin) {
        auto at = pieces_.find(begin);
        if (at != pieces_.begin()) {
            auto before = std::prev(at);
            if (before->second.end == at->first && before->second.value == at->second.value) {
                before->second.end = at->second.end;
                pieces_.erase(at);
                at = before;
            }
        }
        auto after = std::next(at);
        if (after != pieces_.end() && at->second.end == after->first && after->second.value == at->second.value) {
            at->second.end = after->second.end;
            pieces_.erase(after);
        }
    }

    std::map<uint64_t, Rest> pieces_;  // by begin
};

}  // namespace tolvane::archiver::assembly
