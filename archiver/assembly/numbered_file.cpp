/*
 * Appends each part's bytes to one spool, then works out the file's layout from the part numbers.
 * BeginPart, Write and EndPart fill parts_ in arrival order, one part open at a time, so each part
 * is one unbroken run of the spool. Finish only plans: it picks parts, sizes gaps and sets the
 * state. CopyInOrder follows that plan, so its outcome must come from the same parts_, as kept
 * holds indexes into it.
 */
#include "archiver/assembly/numbered_file.h"

#include <algorithm>
#include <map>

namespace tolvane::archiver::assembly {
namespace {

constexpr size_t kCopyChunk = 1 << 20;

// Compares two parts by reading the spool back in chunks, so memory stays at two chunks however
// large the parts are.
bool SameBytes(const ByteRangeWriter& spool, const NumberedPart& a, const NumberedPart& b) {
    if (a.size != b.size) return false;
    std::vector<uint8_t> left;
    std::vector<uint8_t> right;
    for (uint64_t at = 0; at < a.size; at += kCopyChunk) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, a.size - at));
        left.resize(count);
        right.resize(count);
        spool.ReadAt(a.spoolOffset + at, left);
        spool.ReadAt(b.spoolOffset + at, right);
        if (left != right) return false;
    }
    return true;
}

}  // namespace

void NumberedFile::BeginPart(uint32_t number, std::optional<uint32_t> total, uint32_t source) {
    if (open_) EndPart(false);
    // When parts disagree the largest total wins: 5 then 6 gives 6. Zero stands for no total
    // given, and Finish then uses the highest number.
    if (total) total_ = std::max(total_, *total);
    parts_.push_back({.number = number, .spoolOffset = spoolEnd_, .source = source});
    open_ = true;
}

void NumberedFile::Write(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    spool_.WriteAt(spoolEnd_, bytes);
    spoolEnd_ += bytes.size();
    parts_.back().size += bytes.size();
}

void NumberedFile::EndPart(bool whole) {
    parts_.back().whole = whole;
    open_ = false;
}

NumberedOutcome NumberedFile::Finish() {
    // A part still open is closed as not whole, so if kept it counts as damaged.
    if (open_) EndPart(false);
    NumberedOutcome outcome;
    uint32_t highest = 0;
    for (const NumberedPart& part : parts_) highest = std::max(highest, part.number);
    outcome.total = total_ ? total_ : highest;

    std::map<uint32_t, size_t> first;  // number: the part kept
    for (size_t i = 0; i < parts_.size(); ++i) {
        const uint32_t number = parts_[i].number;
        if (number == 0 || number > outcome.total) {
            outcome.beyondTotal.push_back(i);
        } else if (auto [at, fresh] = first.emplace(number, i); !fresh) {
            // emplace leaves an existing entry alone, so the first copy to arrive stays the one
            // kept.
            outcome.repeated.push_back(i);
            if (!SameBytes(spool_, parts_[at->second], parts_[i])) outcome.differing.push_back(i);
        }
    }

    // The size a missing part is taken to have: the commonest among the others but the last.
    std::map<uint64_t, unsigned> sizes;
    for (const auto& [number, index] : first)
        if (number < outcome.total) ++sizes[parts_[index].size];
    uint64_t typical = 0;
    unsigned most = 0;
    // The strict comparison over ascending sizes lets the smallest win a tie: one part of 100 and
    // one of 120 give 100.
    for (const auto& [size, count] : sizes)
        if (count > most) typical = size, most = count;

    // Sizes 100, missing, 100 and 40 give a typical size of 100, a gap from 100 to 200 and a file
    // of 340 bytes.
    uint64_t offset = 0;
    size_t lastArrival = 0;
    for (uint32_t number = 1; number <= outcome.total; ++number) {
        const auto at = first.find(number);
        if (at == first.end()) {
            outcome.missing.push_back(number);
            const uint64_t gap = number < outcome.total ? typical : 0;
            if (gap > 0) outcome.gaps.push_back({offset, offset + gap});
            offset += gap;
            outcome.inOrder = false;
            continue;
        }
        const NumberedPart& part = parts_[at->second];
        // Part indexes are arrival order, so an index lower than the one before means the spool is
        // out of order.
        if (!outcome.kept.empty() && at->second < lastArrival) outcome.inOrder = false;
        lastArrival = at->second;
        outcome.kept.push_back(at->second);
        if (!part.whole) outcome.damaged.push_back(at->second);
        offset += part.size;
    }
    outcome.size = offset;
    // Unused parts still occupy spool bytes, so the spool cannot serve as the file.
    if (!outcome.repeated.empty() || !outcome.beyondTotal.empty()) outcome.inOrder = false;

    if (!outcome.missing.empty())
        outcome.state = FileState::MissingParts;
    else if (!outcome.damaged.empty())
        outcome.state = FileState::SizeError;
    else if (!outcome.differing.empty())
        outcome.state = FileState::CrcError;  // two copies of a part and nothing to tell the right one
    return outcome;
}

void NumberedFile::CopyInOrder(const NumberedOutcome& outcome, ByteRangeWriter& out) const {
    std::vector<uint8_t> chunk;
    uint64_t offset = 0;
    size_t next = 0;
    for (uint32_t number = 1; number <= outcome.total; ++number) {
        if (next < outcome.kept.size() && parts_[outcome.kept[next]].number == number) {
            const NumberedPart& part = parts_[outcome.kept[next++]];
            for (uint64_t at = 0; at < part.size; at += kCopyChunk) {
                chunk.resize(static_cast<size_t>(std::min<uint64_t>(kCopyChunk, part.size - at)));
                spool_.ReadAt(part.spoolOffset + at, chunk);
                out.WriteAt(offset + at, chunk);
            }
            offset += part.size;
        } else {
            // Adjacent gaps chain: with 0 to 100 and 100 to 200, the first missing number moves
            // offset to 200 and the second finds no gap there.
            for (const ByteRange& gap : outcome.gaps)
                if (gap.begin == offset) offset = gap.end;
        }
    }
    // A gap at the very end must still make the file that long.
    if (!outcome.gaps.empty() && outcome.gaps.back().end == outcome.size) {
        const uint8_t zero = 0;
        out.WriteAt(outcome.size - 1, std::span(&zero, 1));
    }
}

}  // namespace tolvane::archiver::assembly
