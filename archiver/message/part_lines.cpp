#include "archiver/message/part_lines.h"

#include <algorithm>

#include "archiver/mime/boundary.h"

namespace tolvane::archiver::message {

bool PartLines::IsBoundary(std::string_view line) const {
    if (line.size() < 2 || line[0] != '-' || line[1] != '-') return false;
    for (const std::string& boundary : boundaries_)
        if (mime::MatchBoundary(line, boundary) != mime::BoundaryLine::None) return true;
    return false;
}

bool PartLines::Next(Line& line) {
    if (!cursor_.Next(line)) return false;
    atLineStart_ = true;
    if (!IsBoundary(line.text)) return true;
    cursor_.Unread();
    endedAtBoundary_ = true;
    return false;
}

std::span<const uint8_t> PartLines::AheadBytes(size_t want) {
    const std::span<const uint8_t> bytes = cursor_.Ahead(want);
    if (boundaries_.empty()) return bytes;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Each line start in the bytes (the first, when a line ended last) is looked at.
    for (size_t at = atLineStart_ ? 0 : text.find_first_of("\r\n"); at != std::string_view::npos && at < text.size();) {
        if (text[at] == '\r' || text[at] == '\n') {
            ++at;
            continue;
        }
        const size_t end = text.find_first_of("\r\n", at);
        if (text[at] == '-') {
            // The line before a boundary line ends at it: its line end belongs to the boundary.
            // A line that may be a boundary line but runs past these bytes is left for the
            // next call, which has all of it.
            if (end == std::string_view::npos && at > 0 && text.size() - at <= mime::kMaxBoundaryBytes + 4)
                return bytes.first(at);
            if (IsBoundary(text.substr(at, end == std::string_view::npos ? text.size() - at : end - at)))
                return bytes.first(at);
        }
        at = end;
    }
    return bytes;
}

void PartLines::Consume(size_t count) {
    if (count == 0) return;
    // The bytes taken were handed out already: no more are read to find the last of them.
    const std::span<const uint8_t> bytes = cursor_.Ahead(0);
    if (!bytes.empty()) {
        const uint8_t last = bytes[std::min(count, bytes.size()) - 1];
        atLineStart_ = last == '\n' || last == '\r';
    }
    cursor_.Consume(count);
}

}  // namespace tolvane::archiver::message
