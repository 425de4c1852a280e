#pragma once
// The end of a zip archive: its end record, found behind a comment or junk after it, and
// the zip64 locator and end record when the archive has them.

#include <cstdint>
#include <optional>
#include <vector>

#include "archiver/base/byte_range_reader.h"
#include "archiver/base/unpack_error.h"

namespace tolvane::archiver::zip {

// One field of the end records that counts the directory's entries, for the check
// against the headers really there.
struct DeclaredCount {
    FailureKind differs;  // the damage reported when it disagrees: it names the field
    uint64_t value;
    uint64_t modulus;  // 0x10000 for a 16-bit field (it wraps past 65535 entries), 0 for none
};

struct EndRecord {
    uint64_t position = 0;  // of the end record in the file
    uint64_t entryCount = 0;
    uint64_t directorySize = 0;
    uint64_t directoryOffset = 0;  // as declared: relative to the archive's own start
    uint64_t directoryEnd = 0;     // where the central directory actually ends in the file
    std::vector<DeclaredCount> counts;
};

// Where the end record starts, or nothing when no end record is within reach of the end.
std::optional<uint64_t> FindEndRecord(const ByteRangeReader& input);

// The end record and, after it, the zip64 records' word. Throws UnpackError when there is
// no end record or a zip64 locator points at nothing.
EndRecord ReadEndRecord(const ByteRangeReader& input);

}  // namespace tolvane::archiver::zip
