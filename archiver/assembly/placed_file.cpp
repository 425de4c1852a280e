#include "archiver/assembly/placed_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "archiver/assembly/crc32_combine.h"

namespace tolvane::archiver::assembly {
namespace {

// Bytes read back at a time, to compare copies and to compute a CRC.
constexpr size_t kReadBack = 1 << 20;

uint32_t Crc(uint32_t crc, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const auto part = static_cast<uInt>(std::min<size_t>(bytes.size(), 1u << 30));
        crc = static_cast<uint32_t>(::crc32(crc, bytes.data(), part));
        bytes = bytes.subspan(part);
    }
    return crc;
}

}  // namespace

void PlacedFile::BeginPart(ByteRange range, uint32_t source) {
    if (open_) EndPart(0, std::nullopt, false);
    PlacedPart part;
    part.source = source;
    part.pastEnd = range.end > size_;
    part.range = {std::min(range.begin, size_), std::min(range.end, size_)};
    parts_.push_back(part);
    open_ = true;
    aside_ = owners_.Touches(part.range);
    held_.clear();
}

void PlacedFile::Write(std::span<const uint8_t> bytes) {
    PlacedPart& part = parts_.back();
    const uint64_t room = part.range.size() - std::min(part.decoded, part.range.size());
    if (bytes.size() > room) {
        part.tooLong = true;
        bytes = bytes.first(static_cast<size_t>(room));
    }
    if (bytes.empty()) return;
    if (!aside_) {
        file_.WriteAt(part.range.begin + part.decoded, bytes);
    } else if (!part.notHeld) {
        if (held_.size() + bytes.size() > kLargestHeldPart) {
            part.notHeld = true;
            held_.clear();
            held_.shrink_to_fit();
        } else {
            held_.insert(held_.end(), bytes.begin(), bytes.end());
        }
    }
    part.decoded += bytes.size();
}

void PlacedFile::EndPart(uint32_t crc, std::optional<uint32_t> expectedCrc, bool whole,
                         std::optional<uint64_t> endSize) {
    PlacedPart& part = parts_.back();
    part.crc = crc;
    part.cutShort = !whole;
    part.endSizeDiffers = endSize && *endSize != part.decoded;
    if (part.SizeWrong() || (expectedCrc && crc != *expectedCrc))
        part.check = PartCheck::Bad;
    else
        part.check = expectedCrc ? PartCheck::Good : PartCheck::Unchecked;
    const size_t index = parts_.size() - 1;
    const ByteRange written{part.range.begin, part.range.begin + part.decoded};
    if (!aside_)
        owners_.Set(written, index);
    else if (!part.notHeld)
        KeepAside();
    open_ = false;
    aside_ = false;
    held_.clear();
}

// The held part against what lies in its range: gaps take its bytes; a piece of a worse
// part gives way to it; a piece of one as good stays, and the two are compared.
void PlacedFile::KeepAside() {
    const size_t index = parts_.size() - 1;
    const PlacedPart& part = parts_.back();
    const ByteRange written{part.range.begin, part.range.begin + part.decoded};
    const auto heldAt = [&](ByteRange range) {
        return std::span<const uint8_t>(held_).subspan(static_cast<size_t>(range.begin - written.begin),
                                                      static_cast<size_t>(range.size()));
    };
    for (const ByteRange& gap : owners_.Gaps(written)) {
        file_.WriteAt(gap.begin, heldAt(gap));
        owners_.Set(gap, index);
    }
    std::vector<uint8_t> there;
    for (const RangeMap<size_t>::Piece& piece : owners_.Within(written)) {
        if (piece.value == index) continue;
        const PlacedPart& other = parts_[piece.value];
        if (part.check > other.check) {
            file_.WriteAt(piece.range.begin, heldAt(piece.range));
            owners_.Set(piece.range, index);
            if (std::find(replaced_.begin(), replaced_.end(), piece.value) == replaced_.end())
                replaced_.push_back(piece.value);
            continue;
        }
        if (part.check < other.check) continue;
        bool alike = true;
        for (uint64_t at = piece.range.begin; at < piece.range.end && alike; at += kReadBack) {
            const ByteRange chunk{at, std::min(piece.range.end, at + kReadBack)};
            there.resize(static_cast<size_t>(chunk.size()));
            file_.ReadAt(chunk.begin, there);
            alike = std::equal(there.begin(), there.end(), heldAt(chunk).begin());
        }
        const std::pair<size_t, size_t> pair{piece.value, index};
        if (!alike && std::find(disagreeing_.begin(), disagreeing_.end(), pair) == disagreeing_.end())
            disagreeing_.push_back(pair);
    }
}

// Whether each piece of the file is one part's bytes, whole: then the file's CRC is the
// parts' CRCs combined, without reading it back.
bool PlacedFile::PiecesAreWholeParts() const {
    for (const RangeMap<size_t>::Piece& piece : owners_.All()) {
        const PlacedPart& part = parts_[piece.value];
        // A part longer than its range gave a CRC over bytes not kept.
        if (part.tooLong || piece.range != ByteRange{part.range.begin, part.range.begin + part.decoded}) return false;
    }
    return true;
}

uint32_t PlacedFile::CrcOfFile() const {
    uint32_t crc = 0;
    if (PiecesAreWholeParts()) {
        for (const RangeMap<size_t>::Piece& piece : owners_.All())
            crc = Crc32Combine(crc, parts_[piece.value].crc, piece.range.size());
        return crc;
    }
    std::vector<uint8_t> chunk;
    for (uint64_t at = 0; at < size_; at += kReadBack) {
        chunk.resize(static_cast<size_t>(std::min<uint64_t>(kReadBack, size_ - at)));
        file_.ReadAt(at, chunk);
        crc = Crc(crc, chunk);
    }
    return crc;
}

PlacedOutcome PlacedFile::Finish(std::span<const uint32_t> expectedCrcs) {
    if (open_) EndPart(0, std::nullopt, false);
    PlacedOutcome outcome;
    outcome.missing = owners_.Gaps({0, size_});
    // Missing bytes at the end must still make the file its size, zeros at their offsets.
    if (!outcome.missing.empty() && outcome.missing.back().end == size_) {
        const uint8_t zero = 0;
        file_.WriteAt(size_ - 1, std::span(&zero, 1));
    }
    outcome.replacedParts = replaced_;
    outcome.disagreeing = disagreeing_;
    bool partSizeWrong = false;
    bool partCrcWrong = false;
    for (const RangeMap<size_t>::Piece& piece : owners_.All()) {
        const PlacedPart& part = parts_[piece.value];
        if (part.check != PartCheck::Bad) continue;
        if (std::find(outcome.badParts.begin(), outcome.badParts.end(), piece.value) == outcome.badParts.end())
            outcome.badParts.push_back(piece.value);
        if (part.SizeWrong())
            partSizeWrong = true;
        else
            partCrcWrong = true;
    }
    // With bytes missing the file's CRC cannot be right, and is not worth reading it back for.
    if (!expectedCrcs.empty() && outcome.missing.empty()) {
        outcome.crc = CrcOfFile();
        outcome.crcDiffers = std::any_of(expectedCrcs.begin(), expectedCrcs.end(),
                                         [&](uint32_t expected) { return expected != *outcome.crc; });
    }
    if (!outcome.missing.empty())
        outcome.state = FileState::MissingParts;
    else if (partSizeWrong)
        outcome.state = FileState::SizeError;
    // Copies that disagree, neither better checked than the other, are settled by the file's
    // CRC when it was given and holds; else the bytes kept may be the wrong ones.
    else if (partCrcWrong || outcome.crcDiffers || (!outcome.disagreeing.empty() && !outcome.crc))
        outcome.state = FileState::CrcError;
    return outcome;
}

}  // namespace tolvane::archiver::assembly
