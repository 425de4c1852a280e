#pragma once
// A file put together from parts that give only their number (a uuencoded post split over
// messages, "(2/5)" in each Subject; MIME's message/partial), in whatever order they come.
// Their bytes go to a spool in the order they arrive; once all are in, the file is the
// spool when they came in order, else the spool's parts copied in number order. A part
// that is missing leaves a gap of zeros the size of the post's other parts (split posts
// give every part but the last the same number of lines), so the parts after it stay at
// their offsets; a missing last part leaves the file short. It knows nothing of encodings.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archiver/assembly/byte_ranges.h"
#include "archiver/assembly/placed_file.h"
#include "archiver/base/byte_range_writer.h"

namespace tolvane::archiver::assembly {

struct NumberedPart {
    uint32_t number = 0;
    uint64_t spoolOffset = 0;  // where its bytes begin in the spool
    uint64_t size = 0;
    bool whole = false;        // its data ended as it should
    uint32_t source = 0;       // the caller's number for where it came from (a message)
};

struct NumberedOutcome {
    FileState state = FileState::Complete;
    uint32_t total = 0;                  // as the parts give it, or the highest number met
    std::vector<uint32_t> missing;       // numbers no part had
    std::vector<ByteRange> gaps;         // where the missing parts' zeros lie in the file
    std::vector<size_t> kept;            // parts (indexes) in the file, in number order
    std::vector<size_t> repeated;        // second copies of a number, not used
    std::vector<size_t> differing;       // of those, the ones whose bytes differ from the copy kept
    std::vector<size_t> beyondTotal;     // numbers past the total (or 0), not used
    std::vector<size_t> damaged;         // kept parts whose data did not end as it should
    uint64_t size = 0;                   // of the file put together
    bool inOrder = true;                 // the spool is the file, as it stands
};

class NumberedFile {
public:
    // spool: where the parts' bytes gather, in the order they come.
    explicit NumberedFile(ByteRangeWriter& spool) : spool_(spool) {}

    // total: the count of parts a part gives, if it does.
    void BeginPart(uint32_t number, std::optional<uint32_t> total, uint32_t source);
    void Write(std::span<const uint8_t> bytes);
    void EndPart(bool whole);

    NumberedOutcome Finish();
    // Writes the file in number order to out, when the outcome says it is not in order.
    void CopyInOrder(const NumberedOutcome& outcome, ByteRangeWriter& out) const;

    const std::vector<NumberedPart>& parts() const { return parts_; }

private:
    ByteRangeWriter& spool_;
    std::vector<NumberedPart> parts_;
    uint64_t spoolEnd_ = 0;
    uint32_t total_ = 0;
    bool open_ = false;
};

}  // namespace tolvane::archiver::assembly
