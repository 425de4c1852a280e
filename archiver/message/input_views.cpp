#include "archiver/message/input_views.h"

#include <algorithm>

namespace tolvane::archiver::message {

size_t RangeInput::ReadSomeAt(uint64_t offset, void* buffer, size_t count) const {
    if (offset >= length_) return 0;
    count = static_cast<size_t>(std::min<uint64_t>(count, length_ - offset));
    return input_.ReadSomeAt(offset_ + offset, buffer, count);
}

// A byte at a line's start decides: a '.' is held until the next byte says whether it was
// stuffed (another byte follows on the line: the dot is dropped) or ends the article (the
// line end follows: the line is dropped).
size_t UnstuffedInput::ReadSomeAt(uint64_t offset, void* buffer, size_t count) const {
    if (offset != given_ || count == 0) return 0;
    auto* out = static_cast<char*>(buffer);
    size_t put = 0;
    while (put == 0) {
        const size_t got = capture_.ReadSomeAt(read_, buffer_.get(), std::min(count, chunk_));
        if (got == 0) {
            // A last line of one dot and no line end ends the article too; a held CR after a
            // dot is the line end of such a line.
            if (at_ == At::Dot || at_ == At::DotCr) ends_.push_back(given_);
            at_ = At::LineStart;
            return 0;
        }
        read_ += got;
        for (size_t i = 0; i < got; ++i) {
            const char c = buffer_[i];
            switch (at_) {
            case At::LineStart:
                if (c == '.') {
                    at_ = At::Dot;
                    continue;
                }
                break;
            case At::Dot:
                if (c == '\n') {
                    ends_.push_back(given_ + put);
                    at_ = At::LineStart;
                    continue;
                }
                if (c == '\r') {
                    at_ = At::DotCr;
                    continue;
                }
                at_ = At::Inside;  // the stuffed dot is dropped; c is the line's
                break;
            case At::DotCr:
                if (c == '\n') {
                    ends_.push_back(given_ + put);
                    at_ = At::LineStart;
                    continue;
                }
                // A dot and a lone CR: a line of one dot, ended by the CR; c starts the next.
                ends_.push_back(given_ + put);
                at_ = At::LineStart;
                if (c == '.') {
                    at_ = At::Dot;
                    continue;
                }
                break;
            case At::Inside: break;
            }
            out[put++] = c;
            at_ = (c == '\n' || c == '\r') ? At::LineStart : At::Inside;
            if (put == count) {
                // The rest of the chunk is read again next time.
                read_ -= got - i - 1;
                break;
            }
        }
    }
    given_ += put;
    return put;
}

}  // namespace tolvane::archiver::message
