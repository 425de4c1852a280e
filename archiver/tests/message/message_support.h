#pragma once
// The message reader's tests: a store in memory, and messages made in code of the shapes
// newsreaders, posting tools and mail programs save: yEnc posts of one part or many (with
// the quirks real posts carry), uuencoded and xxencoded posts split over messages by their
// Subjects, MIME messages, message/partial, mboxes and raw captures.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archiver/base/report.h"
#include "archiver/message/file_store.h"
#include "archiver/message/message_reader.h"

namespace tolvane::archiver::message::testing {

using Bytes = std::vector<uint8_t>;

// Files kept by name; dropped ones leave nothing. Room for some tens of megabytes: a
// declared size past it is refused, as a full disk's would be.
class MemoryStore final : public FileStore {
public:
    static constexpr uint64_t kRoom = 64 << 20;

    std::unique_ptr<StoredFile> Create() override;
    uint64_t FreeBytes() const override { return kRoom; }
    const std::map<std::wstring, std::string>& kept() const { return kept_; }
    size_t made() const { return made_; }

private:
    std::map<std::wstring, std::string> kept_;
    size_t made_ = 0;
};

struct Read {
    MemoryStore store;
    Report report;
    unsigned found = 0;
};

// Reads text as one input, or as the message files given (each starting at its offset);
// pieceSeed: reads handed short pieces, as fuzz/memory_io.h's MemoryInput makes them.
std::unique_ptr<Read> ReadText(const std::string& text, const std::vector<InputPart>& parts = {},
                               uint32_t pieceSeed = 0, ReadRoom room = {});

Bytes Pseudorandom(size_t size, unsigned seed);
std::string AsText(const Bytes& bytes);
uint32_t Crc(const Bytes& bytes);

// A yEnc part as a poster writes it.
struct YencPartStyle {
    bool crlf = false;
    size_t lineLength = 128;
    bool escapeEverything = false;
    bool partLineOnBegin = false;   // "=ypart" on the "=ybegin" line
    bool wideCrc = false;           // pcrc32 of 16 hex digits
    bool upperHex = false;
    bool noTotal = false;
    bool noPartOnEnd = false;
    bool trailingBlanks = false;    // blanks after the header lines
    bool withFileCrc = true;        // crc32= on the =yend line
    std::optional<uint32_t> wrongPartCrc = std::nullopt;  // a pcrc32 that is not the part's
};

// The =ybegin ... =yend lines of part number (from 1) of total, bytes begin..end (from 0, end
// excluded) of data; total 0 for a post of one part.
std::string YencPart(const Bytes& data, const std::string& name, unsigned number, unsigned total, size_t begin,
                     size_t end, const YencPartStyle& style = {});

// A news message: its header (Subject and the usual fields) and body.
std::string NewsMessage(const std::string& subject, const std::string& body, bool crlf = false);

// The messages of a yEnc post of data in parts of partSize, one message each.
std::vector<std::string> YencPost(const Bytes& data, const std::string& name, size_t partSize,
                                  const YencPartStyle& style = {});

// A uuencoded or xxencoded post of data split over messages of linesPerPart data lines,
// each Subject "name (n/N)": part 1 holds the begin line, the last the end line.
std::vector<std::string> SplitUuPost(const Bytes& data, const std::string& name, size_t linesPerPart, bool xx = false);
// A whole uuencoded block.
std::string UuBlock(const Bytes& data, const std::string& name);

// An mbox of the messages: each after a "From " line, "From " at a body line's start quoted.
std::string Mbox(const std::vector<std::string>& messages);
// A raw capture of a news server's answers: each message after "222 0 <id>" and dot-stuffed,
// ended by a line of one dot, CR LF lines.
std::string Capture(const std::vector<std::string>& messages);

}  // namespace tolvane::archiver::message::testing
