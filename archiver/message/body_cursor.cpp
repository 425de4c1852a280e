#include "archiver/message/body_cursor.h"

#include <algorithm>

namespace tolvane::archiver::message {
namespace {

constexpr std::string_view kEnvelope = "From ";

}  // namespace

// Where in bytes (which start at a line start if atLineStart) the next message's "From "
// line starts: after an empty line (lastEmpty: the line before the bytes was one). A line
// start after an empty line whose bytes run out before they can say is a cut too: the
// caller reads on from there, by lines or with more bytes.
size_t BodyCursor::EnvelopeAt(std::string_view text) const {
    for (size_t at = 0; at < text.size();) {
        const bool lineStart = at == 0 ? atLineStart_ : text[at - 1] == '\n';
        if (lineStart) {
            bool afterEmpty;
            if (at == 0) {
                afterEmpty = lastEmpty_;
            } else {
                // The line that ended at at - 1: empty when nothing but a CR stood on it.
                size_t start = at - 1;
                if (start > 0 && text[start - 1] == '\r') --start;
                afterEmpty = start == 0 ? atLineStart_ : text[start - 1] == '\n';
            }
            if (afterEmpty) {
                const std::string_view rest = text.substr(at, kEnvelope.size());
                if (rest == kEnvelope.substr(0, rest.size())) return at;
            }
        }
        const size_t next = text.find('\n', at);
        if (next == std::string_view::npos) break;
        at = next + 1;
    }
    return text.size();
}

void BodyCursor::NoteConsumed(std::string_view text) {
    if (text.empty()) return;
    const size_t lastEnd = text.find_last_of('\n');
    if (lastEnd == std::string_view::npos) {
        atLineStart_ = false;
        return;
    }
    if (lastEnd + 1 < text.size()) {
        atLineStart_ = false;
        lastEmpty_ = false;
        return;
    }
    // The bytes end a line: it was empty if nothing but a CR stood on it.
    size_t start = lastEnd;
    if (start > 0 && text[start - 1] == '\r') --start;
    lastEmpty_ = start == 0 ? atLineStart_ : text[start - 1] == '\n';
    atLineStart_ = true;
}

std::optional<uint64_t> BodyCursor::EndOfArticle() const {
    if (!articleEnds_) return std::nullopt;
    // The first end past this message's start: the one it started at is the last article's.
    const auto next = std::upper_bound(articleEnds_->begin(), articleEnds_->end(), start_);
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
    // An article's end is learnt as the capture is read past it: a byte ahead first.
    if (articleEnds_) reader_.Ahead(1);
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
    if (mbox_ && lastEmpty_ && any_ && text.substr(0, 5) == "From ") {
        // The next message's envelope: kept for it.
        Hold(text, end);
        ended_ = true;
        return false;
    }
    lastEmpty_ = text.empty();
    atLineStart_ = true;
    any_ = true;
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
    atLineStart_ = true;
    any_ = false;
    start_ = reader_.Offset();
    // A capture's next article, or an mbox's next message (its envelope is held).
    if (holding_) return true;
    return !reader_.Ahead(1).empty();
}

std::span<const uint8_t> BodyCursor::Ahead(size_t want) {
    // A line handed back comes first, alone: its bytes are not beside the reader's.
    if (holding_) return std::span(reinterpret_cast<const uint8_t*>(held_.data()), held_.size());
    if (ended_) return {};
    // A few bytes more than asked for, so that an envelope cut short at the end is past want.
    std::string_view ahead = reader_.Ahead(want + kEnvelope.size());
    if (const std::optional<uint64_t> end = EndOfArticle())
        ahead = ahead.substr(0, static_cast<size_t>(std::min<uint64_t>(ahead.size(), *end - reader_.Offset())));
    if (mbox_) ahead = ahead.substr(0, EnvelopeAt(ahead));
    return {reinterpret_cast<const uint8_t*>(ahead.data()), ahead.size()};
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
    NoteConsumed(reader_.Ahead(0).substr(0, count));
    reader_.Consume(count);
}

}  // namespace tolvane::archiver::message
