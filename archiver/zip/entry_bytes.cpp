/*
 * Hands out a stored entry's bytes in order and never past its compressed size, throwing CutShort
 * when the input cannot supply what is still owed.
 */
#include "archiver/zip/entry_bytes.h"

#include <algorithm>

#include "archiver/base/unpack_error.h"

namespace tolvane::archiver::zip {

size_t EntryBytes::Read(uint8_t* buffer, size_t count) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(count, left_));
    if (want == 0) return 0;
    if (!input_.ReadAt(offset_, buffer, want)) throw UnpackError(FailureKind::CutShort);
    offset_ += want;
    left_ -= want;
    return want;
}

}  // namespace tolvane::archiver::zip
