#pragma once
// The lines of one message, and the bytes ahead for a decoder that takes runs of them (a
// yEnc body), over the line reader of its file. A message ends where its file (or the
// article, in a raw capture) ends, or, in an mbox, at a "From " line after an empty one.
// One line read too far can be handed back, for the reader whose line it is.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archiver/base/line_reader.h"

namespace tolvane::archiver::message {

struct Line {
    std::string_view text;  // without its line end
    std::string_view end;   // CR LF, LF, CR, or nothing at the file's end
};

class BodyCursor {
public:
    // articleEnds: where articles end in the reader's bytes (a capture's, growing as it is
    // read), or none; mbox: a "From " line after an empty one starts the next message.
    BodyCursor(LineReader& reader, const std::vector<uint64_t>* articleEnds, bool mbox)
        : reader_(reader), articleEnds_(articleEnds), mbox_(mbox) {}

    // The next line of this message; false at its end.
    bool Next(Line& line);
    // Hands the line Next gave last back: the next Next gives it again. Once only, and before
    // anything else is read.
    void Unread();
    // Hands back a line a decoder read past on the line reader itself (a uu block's first
    // line that is not data): the next Next gives it.
    void Hold(std::string_view text, std::string_view end);
    // Moves on to the next message of the file; false when the file has no more.
    bool NextMessage();

    // The bytes ahead within this message, at least want of them unless it ends first.
    // Valid until the next call. A line handed back comes first, alone.
    std::span<const uint8_t> Ahead(size_t want);
    void Consume(size_t count);

    LineReader& reader() { return reader_; }
    uint64_t lineNumber() const { return reader_.lineNumber(); }

private:
    std::optional<uint64_t> EndOfArticle() const;
    size_t EnvelopeAt(std::string_view text) const;
    // Keeps the line state up to date past bytes a decoder took.
    void NoteConsumed(std::string_view text);

    LineReader& reader_;
    const std::vector<uint64_t>* articleEnds_;
    bool mbox_;
    uint64_t start_ = 0;       // where this message starts in the reader's bytes
    bool ended_ = false;       // this message's end is reached
    bool lastEmpty_ = true;    // the line before was empty (or there was none)
    bool atLineStart_ = true;  // what was read last ended a line
    bool any_ = false;         // a line of this message was read: an envelope now is the next's
    std::string held_;         // a line handed back, with its end
    size_t heldEnd_ = 0;       // where its end starts in held_
    bool holding_ = false;
    Line last_;                // the line Next gave last, for Unread
    bool lastKept_ = false;
};

}  // namespace tolvane::archiver::message
