#pragma once
// A message's header block (RFC 5322 section 2.2): its fields, unfolded, read line by line
// as a message streams past, or from a block in memory. Memory is bounded whatever the
// input: one field keeps at most kMaxFieldBytes, a header at most kMaxFields fields and
// kMaxHeaderBytes in all; past them the rest is dropped and a defect noted.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archiver/mime/defects.h"

namespace tolvane::archiver::mime {

// A long References: or a file name of 255 characters, percent-encoded UTF-8 in RFC 2231
// sections, stays under a tenth of this.
inline constexpr std::size_t kMaxFieldBytes = 32 * 1024;
inline constexpr std::size_t kMaxFields = 1024;
inline constexpr std::size_t kMaxHeaderBytes = 1024 * 1024;

struct Field {
    std::string name;   // as written (no blanks before the colon)
    std::string value;  // unfolded: each line break before a blank removed, the blank kept;
                        // the blanks after the colon and at the end taken off
    bool cut = false;   // longer than kMaxFieldBytes: value holds its first bytes
};

struct Header {
    std::vector<Field> fields;
    std::optional<std::string> envelope;  // an mbox "From " line standing first
    Defects defects;

    // The first field of that name (names match without regard to case), as Python's
    // email takes a field given twice.
    const Field* Find(std::string_view name) const;
    std::size_t Count(std::string_view name) const;
};

enum class LineTaken {
    Header,  // the line belongs to the header, which goes on
    End,     // the empty line that ends the header: the body starts at the next line
    Body,    // the header ended before this line, the body's first (some newsreaders save
             // a post without the empty line: its first body line is neither a field nor
             // folded)
};

class HeaderReader {
public:
    // line: one line without its line end (CR LF, LF or a lone CR, as the archiver's line
    // reader cuts them). After End or Body, the header is complete.
    LineTaken Take(std::string_view line);

    // The header read so far; HeaderWithoutEnd when no line ended it.
    Header Finish();

private:
    void StartField(std::string_view name, std::string_view value);
    void Append(std::string_view text);
    void CloseField();

    Header header_;
    Field field_;
    bool inField_ = false;   // a field (kept or dropped) is open to continuation lines
    bool keeping_ = false;   // and it is kept
    bool ended_ = false;
    std::size_t lines_ = 0;
    std::size_t bytes_ = 0;  // of the fields kept
};

struct HeaderBlock {
    Header header;
    std::size_t bodyOffset = 0;  // where the body starts in the bytes given
};

// A header at the start of message, lines cut at CR LF, LF or a lone CR.
HeaderBlock ParseHeaderBlock(std::string_view message);

}  // namespace tolvane::archiver::mime
