#pragma once
// The lines of one MIME part, or of a message without parts: its message's lines up to the
// next boundary line of any multipart it lies in (that line is handed back, for the multipart
// whose it is). The bytes ahead, for a decoder that takes runs of them, stop there too.

#include <span>
#include <string>
#include <string_view>

#include "archiver/message/body_cursor.h"
#include "archiver/uu/block.h"

namespace tolvane::archiver::message {

class PartLines final : public uu::BlockLines {
public:
    // boundaries: of the multiparts the part lies in, innermost last.
    PartLines(BodyCursor& cursor, std::span<const std::string> boundaries) : cursor_(cursor), boundaries_(boundaries) {}

    bool Next(Line& line);
    void Unread() { cursor_.Unread(); }
    void Hold(std::string_view text, std::string_view end) { cursor_.Hold(text, end); }

    // The bytes ahead up to the next boundary line, at least want unless the part ends first.
    std::span<const uint8_t> AheadBytes(size_t want);
    void Consume(size_t count);

    // As a uu block's lines (uu/block.h), which end where the part does.
    std::string_view Ahead(size_t want) override {
        const std::span<const uint8_t> bytes = AheadBytes(want);
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }
    void SkipLine(size_t count) override {
        Consume(count);
        ++skipped_;
    }
    bool Next(std::string_view& line) override {
        Line whole;
        if (!Next(whole)) return false;
        line = whole.text;
        return true;
    }
    uint64_t lineNumber() const override { return cursor_.lineNumber() + skipped_; }

    // The part ended at a boundary line (whose line end before it belongs to the boundary,
    // RFC 2046), not at its message's end.
    bool endedAtBoundary() const { return endedAtBoundary_; }

    BodyCursor& cursor() { return cursor_; }
    LineReader& reader() { return cursor_.reader(); }

private:
    bool IsBoundary(std::string_view line) const;

    BodyCursor& cursor_;
    std::span<const std::string> boundaries_;
    bool atLineStart_ = true;  // the bytes consumed last ended a line
    uint64_t skipped_ = 0;     // lines moved past as bytes
    bool endedAtBoundary_ = false;
};

}  // namespace tolvane::archiver::message
