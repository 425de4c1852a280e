#include "archiver/message/body_cursor.h"

#include <algorithm>

namespace tolvane::archiver::message {

std::optional<uint64_t> BodyCursor::EndOfArticle() const {
    if (!articleEnds_) return std::nullopt;
    const uint64_t at = reader_.Offset();
    const auto next = std::lower_bound(articleEnds_->begin(), articleEnds_->end(), at);
    if (next == articleEnds_->end()) return std::nullopt;
    return *next;
}

bool BodyCursor::Next(Line& line) {
    if (holding_) {
        // A line handed back was looked at already, and is this message's.
        holding_ = false;
        line = {std::string_view(held_).substr(0, heldEnd_), std::string_view(held_).substr(heldEnd_)};
        last_ = line;  // views held_, which Hold copies before it replaces it
        lastKept_ = true;
        lastEmpty_ = line.text.empty();
        return true;
    }
    if (ended_) return false;
    if (const std::optional<uint64_t> end = EndOfArticle(); end && *end == reader_.Offset()) {
        ended_ = true;
        return false;
    }
    std::string_view text;
    std::string_view end;
    if (!reader_.Next(text, end)) {
        ended_ = true;
        return false;
    }
    if (mbox_ && lastEmpty_ && text.substr(0, 5) == "From ") {
        // The next message's envelope: kept for it.
        Hold(text, end);
        ended_ = true;
        return false;
    }
    lastEmpty_ = text.empty();
    line = {text, end};
    last_ = line;
    lastKept_ = true;
    return true;
}

void BodyCursor::Unread() {
    if (!lastKept_) return;
    Hold(last_.text, last_.end);
}

void BodyCursor::Hold(std::string_view text, std::string_view end) {
    // text may view held_ itself: a line handed back and given out again.
    std::string line(text);
    line.append(end);
    heldEnd_ = text.size();
    held_ = std::move(line);
    holding_ = true;
    lastKept_ = false;
}

bool BodyCursor::NextMessage() {
    if (!ended_) {
        Line line;
        while (Next(line)) {
        }
    }
    ended_ = false;
    lastEmpty_ = true;
    // A capture's next article, or an mbox's next message (its envelope is held).
    if (holding_) return true;
    return !reader_.Ahead(1).empty();
}

std::span<const uint8_t> BodyCursor::Ahead(size_t want) {
    // A line handed back comes first, alone: its bytes are not beside the reader's.
    if (holding_) return std::span(reinterpret_cast<const uint8_t*>(held_.data()), held_.size());
    if (ended_) return {};
    const std::string_view ahead = reader_.Ahead(want);
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(ahead.data()), ahead.size());
    if (const std::optional<uint64_t> end = EndOfArticle())
        bytes = bytes.first(static_cast<size_t>(std::min<uint64_t>(bytes.size(), *end - reader_.Offset())));
    return bytes;
}

void BodyCursor::Consume(size_t count) {
    lastKept_ = false;
    if (count == 0) return;
    if (holding_) {
        held_.erase(0, count);
        heldEnd_ = heldEnd_ > count ? heldEnd_ - count : 0;
        holding_ = !held_.empty();
        return;
    }
    reader_.Consume(count);
    lastEmpty_ = false;
}

}  // namespace tolvane::archiver::message
