// The layout check: every entry's data lies inside the archive's data area, and no two
// entries share bytes.

#include "archiver/zip/zip_directory.h"

#include <algorithm>
#include <vector>

#include "archiver/zip/records.h"

namespace tolvane::archiver::zip {

// Needs the offsets ReadZipDirectory has already shifted, and fills in each entry's dataOffset as
// it goes, before overlaps are checked.
void CheckLayout(const ByteRangeReader& input, ZipDirectory& directory) {
    struct Range {
        uint64_t start;
        uint64_t end;
    };
    std::vector<Range> ranges;
    ranges.reserve(directory.entries.size());
    for (ZipEntry& entry : directory.entries) {
        unsigned char header[kLocalHeaderSize];
        if (!input.ReadAt(entry.localHeaderOffset, header, sizeof header) ||
            !HasSignature(header, kLocalSignature))
            throw UnpackError({.kind = FailureKind::LocalHeaderMissing, .name = entry.name});
        const uint64_t nameSize = header[26] | (header[27] << 8);
        const uint64_t extraSize = header[28] | (header[29] << 8);
        // The local header's own name and extra lengths count here: a header at 100 with a 5-byte
        // name and no extra field puts the data at 135.
        entry.dataOffset = entry.localHeaderOffset + kLocalHeaderSize + nameSize + extraSize;
        // Comparing the size with the room left avoids a sum that could wrap past 64 bits; the
        // first test keeps the subtraction from going below zero.
        if (entry.dataOffset > directory.directoryOffset ||
            entry.compressedSize > directory.directoryOffset - entry.dataOffset)
            throw UnpackError({.kind = FailureKind::DataOutsideArchive, .name = entry.name});
        ranges.push_back({entry.localHeaderOffset, entry.dataOffset + entry.compressedSize});
    }
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    // Once sorted by start, neighbours suffice: 0-50 then 50-90 passes, 0-50 then 49-90 throws.
    for (size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].start < ranges[i - 1].end)
            throw UnpackError(FailureKind::EntriesOverlap);
}

}  // namespace tolvane::archiver::zip
