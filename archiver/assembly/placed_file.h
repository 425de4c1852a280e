#pragma once
// A file put together from parts that say where they belong (yEnc's =ypart begin and end),
// in any order, of any sizes, from any number of posters. Each part's bytes go straight to
// their place in the file as they are decoded; a part that lands where another's bytes
// already lie is held aside until its check is known, and then kept or not by the rule
// below. Ranges no part covers stay zeros at their offsets: nothing is ever shifted. It
// knows nothing of encodings: its caller decodes and gives it bytes and checks.
//
// Which bytes stay where two parts overlap: the part whose check is the better (a CRC that
// matched over one that was not given, over one that failed) wins; between two as good, the
// first stays, and if their bytes differ the two are reported as disagreeing.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archiver/assembly/byte_ranges.h"
#include "archiver/base/byte_range_writer.h"

namespace tolvane::archiver::assembly {

// A part's own check: its CRC matched the one it gives, none was given, or it failed (a
// CRC that differs, or fewer or more bytes than its range).
enum class PartCheck { Bad, Unchecked, Good };

struct PlacedPart {
    ByteRange range;       // where it says it belongs, clipped to the file's size
    uint64_t decoded = 0;  // the bytes it decoded to
    uint32_t crc = 0;      // of the bytes it decoded to
    PartCheck check = PartCheck::Unchecked;
    bool cutShort = false;    // its data stopped before its end line

    // Fewer or more bytes than its range, or than its end line gives.
    bool SizeWrong() const { return cutShort || tooLong || pastEnd || endSizeDiffers || decoded != range.size(); }
    bool pastEnd = false;     // its range ran past the file's declared size
    bool tooLong = false;     // it decoded to more bytes than its range holds (the rest dropped)
    bool notHeld = false;     // an overlapping copy too large to hold aside: not kept
    bool endSizeDiffers = false;  // its end line gave another size than it decoded to
    uint32_t source = 0;      // the caller's number for where it came from (a message)
};

enum class FileState {
    Complete,      // every byte covered by parts that passed or gave no check, CRC and size right
    CrcError,      // a part's or the file's CRC differs
    SizeError,     // the parts or the end line disagree with the declared size
    MissingParts,  // bytes no part covers
};

struct PlacedOutcome {
    FileState state = FileState::Complete;
    std::vector<ByteRange> missing;      // ranges no part covers
    std::vector<size_t> badParts;        // parts (indexes) whose failing bytes stay in the file
    std::vector<size_t> replacedParts;   // copies whose bytes a better copy replaced
    std::vector<std::pair<size_t, size_t>> disagreeing;  // copies as good as each other, not alike
    std::optional<uint32_t> crc;         // of the whole file, when it was computed
    bool crcDiffers = false;             // the file's CRC is not the one given
};

class PlacedFile {
public:
    // The largest overlapping part held aside in memory; posts use parts of a few hundred
    // kilobytes to a few megabytes.
    static constexpr size_t kLargestHeldPart = 64u << 20;

    // file: where the bytes go (never written past declaredSize).
    PlacedFile(ByteRangeWriter& file, uint64_t declaredSize) : file_(file), size_(declaredSize) {}

    // A part's bytes follow, in order, until EndPart (a part still open is ended first, as
    // cut short). range: where it says it belongs.
    void BeginPart(ByteRange range, uint32_t source);
    void Write(std::span<const uint8_t> bytes);
    // expectedCrc: the CRC the part gives (yEnc's pcrc32, or crc32 of a single-part file),
    // if any; crc: the CRC of all the bytes it decoded to (those past its range included);
    // whole: its end line was met (else it was cut short and fails); endSize: the size its
    // end line gives, if any, a check as its CRC is.
    void EndPart(uint32_t crc, std::optional<uint32_t> expectedCrc, bool whole,
                 std::optional<uint64_t> endSize = std::nullopt);

    // The file as it stands. expectedCrcs: the whole file's CRC as each part that gave it
    // gave it; each must hold (two parts that give different ones cannot both be right).
    PlacedOutcome Finish(std::span<const uint32_t> expectedCrcs);

    uint64_t declaredSize() const { return size_; }
    const std::vector<PlacedPart>& parts() const { return parts_; }

private:
    void KeepAside();
    uint32_t CrcOfFile() const;
    bool PiecesAreWholeParts() const;

    ByteRangeWriter& file_;
    uint64_t size_;
    std::vector<PlacedPart> parts_;
    RangeMap<size_t> owners_;         // which part's bytes lie where
    bool open_ = false;               // between BeginPart and EndPart
    bool aside_ = false;              // the open part is held aside
    std::vector<uint8_t> held_;       // its bytes, when held aside
    std::vector<std::pair<size_t, size_t>> disagreeing_;
    std::vector<size_t> replaced_;
};

}  // namespace tolvane::archiver::assembly
