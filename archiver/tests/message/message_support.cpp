/*
 * Builds the text that message reader tests read, and runs the reader over it with files kept in
 * memory. The yEnc and uuencode builders cut data into parts and wrap each part in a news message.
 * The resulting list of messages can then be joined by Mbox or Capture into one text. ReadText
 * hands such a text to ReadMessages and returns the store, the report and the count together.
 * Files the reader creates write into the store's map, so the store has to outlive them.
 */
#include "archiver/tests/message/message_support.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "archiver/fuzz/memory_io.h"
#include "archiver/message/message_reader.h"
#include "archiver/tests/encodings/test_encoders.h"

namespace tolvane::archiver::message::testing {
namespace {

// Bytes stay in file_ until Keep copies them into the store's map, so a file destroyed before that
// leaves the map as it was. It holds a reference to the map and must not outlive the MemoryStore.
class MemoryStoredFile final : public StoredFile {
public:
    explicit MemoryStoredFile(std::map<std::wstring, std::string>& kept) : kept_(kept) {}
    void WriteAt(uint64_t offset, std::span<const uint8_t> bytes) override { file_.WriteAt(offset, bytes); }
    void ReadAt(uint64_t offset, std::span<uint8_t> bytes) const override { file_.ReadAt(offset, bytes); }
    // The copy is taken at this moment: a later WriteAt does not reach it, and a second Keep under
    // the same name replaces the first.
    void Keep(const std::wstring& name) override {
        kept_[name] = std::string(file_.bytes().begin(), file_.bytes().end());
    }

private:
    std::map<std::wstring, std::string>& kept_;
    fuzz::MemoryFile file_;
};

std::string Hex(uint32_t value, bool upper, bool wide) {
    char text[24];
    std::snprintf(text, sizeof text, upper ? "%08X" : "%08x", static_cast<unsigned>(value));
    // Wide puts eight zeros before the eight digits: 0x1a2b becomes 0000000000001a2b.
    return (wide ? std::string("00000000") : std::string()) + text;
}

// Callers pass 0 to 63. Zero in uuencoding is a backquote rather than a space, so no line holds
// blanks that could be trimmed on the way. The length 45 is 'M' in uuencoding and 'h' in
// xxencoding.
char UuCharacter(unsigned value, bool xx) {
    static constexpr char kXx[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (xx) return kXx[value & 63];
    return value == 0 ? '`' : static_cast<char>(' ' + (value & 63));
}

// Data lines of 45 bytes (the last shorter), each ending in LF.
std::vector<std::string> DataLines(const Bytes& data, bool xx) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < data.size(); at += 45) {
        const size_t count = std::min<size_t>(45, data.size() - at);
        // The length character counts data bytes, not the fill of the last group, which is how a
        // decoder knows what to drop. 46 bytes give a line of 'M' and 60 characters, then one of
        // '!' and 4.
        std::string line(1, UuCharacter(static_cast<unsigned>(count), xx));
        for (size_t i = 0; i < count; i += 3) {
            // Zeros fill a short last group, which still yields four characters: the single byte
            // 0x41 becomes "!00``".
            uint8_t b[3] = {0, 0, 0};
            for (size_t k = 0; k < 3 && i + k < count; ++k) b[k] = data[at + i + k];
            line += UuCharacter(b[0] >> 2, xx);
            line += UuCharacter(((b[0] & 3) << 4) | (b[1] >> 4), xx);
            line += UuCharacter(((b[1] & 15) << 2) | (b[2] >> 6), xx);
            line += UuCharacter(b[2] & 63, xx);
        }
        lines.push_back(line + "\n");
    }
    return lines;
}

}  // namespace

std::unique_ptr<StoredFile> MemoryStore::Create() {
    // Counts each file created, kept or not, so made() can exceed the number of kept names.
    ++made_;
    return std::make_unique<MemoryStoredFile>(kept_);
}

std::unique_ptr<Read> ReadText(const std::string& text, const std::vector<InputPart>& parts, uint32_t pieceSeed,
                               ReadRoom room) {
    // On the heap, so the store and report keep one address while the reader works and after the
    // return.
    auto read = std::make_unique<Read>();
    const fuzz::MemoryInput input(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), pieceSeed);
    read->found = ReadMessages(input, parts, read->store, read->report, room);
    return read;
}

Bytes Pseudorandom(size_t size, unsigned seed) {
    // The standard fixes mt19937's sequence, so a seed gives the same bytes on every platform.
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

uint32_t Crc(const Bytes& bytes) {
    return static_cast<uint32_t>(::crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Needs begin <= end <= data.size(). A total of 0 leaves out the part fields, the =ypart line and
// pcrc32.
std::string YencPart(const Bytes& data, const std::string& name, unsigned number, unsigned total, size_t begin,
                     size_t end, const YencPartStyle& style) {
    const std::string eol = style.crlf ? "\r\n" : "\n";
    const std::string blanks = style.trailingBlanks ? "  " : "";
    const Bytes part(data.begin() + static_cast<long>(begin), data.begin() + static_cast<long>(end));
    const bool multipart = total > 0;
    std::string text = "=ybegin";
    if (multipart) text += " part=" + std::to_string(number) + (style.noTotal ? "" : " total=" + std::to_string(total));
    // This size is the whole file's, while the one on =yend is the part's.
    text += " line=" + std::to_string(style.lineLength) + " size=" + std::to_string(data.size()) + " name=" + name;
    // yEnc counts from 1 with the end included: bytes 100..200 here become begin=101 end=200.
    const std::string partLine = "=ypart begin=" + std::to_string(begin + 1) + " end=" + std::to_string(end);
    if (multipart && style.partLineOnBegin)
        text += " " + partLine + blanks + eol;
    else if (multipart)
        text += blanks + eol + partLine + blanks + eol;
    else
        text += blanks + eol;
    encodings::testing::YencStyle body;
    body.lineLength = style.lineLength;
    body.escapeEverything = style.escapeEverything;
    body.crlf = style.crlf;
    text += encodings::testing::YencBody(part, body);
    text += "=yend size=" + std::to_string(part.size());
    if (multipart && !style.noPartOnEnd) text += " part=" + std::to_string(number);
    if (multipart) text += " pcrc32=" + Hex(style.wrongPartCrc.value_or(Crc(part)), style.upperHex, style.wideCrc);
    // Taken over the whole data, so it is the same in each part; wideCrc does not touch it.
    if (style.withFileCrc) text += " crc32=" + Hex(Crc(data), style.upperHex, false);
    return text + blanks + eol;
}

// crlf governs the header lines only; the body is appended as it stands and must bring matching
// line ends. The Message-ID is a hash of subject and body, so equal messages share one.
std::string NewsMessage(const std::string& subject, const std::string& body, bool crlf) {
    const std::string eol = crlf ? "\r\n" : "\n";
    return "From: poster@example.com" + eol + "Newsgroups: alt.binaries.test" + eol + "Subject: " + subject + eol +
           "Message-ID: <" + std::to_string(std::hash<std::string>()(subject + body)) + "@example.com>" + eol + eol +
           body;
}

std::vector<std::string> YencPost(const Bytes& data, const std::string& name, size_t partSize,
                                  const YencPartStyle& style) {
    std::vector<std::string> messages;
    // Rounds up: 250 bytes in parts of 100 make 3, the last of 50. partSize must not be 0, and
    // empty data gives no messages.
    const unsigned total = static_cast<unsigned>((data.size() + partSize - 1) / partSize);
    for (unsigned number = 1; number <= total; ++number) {
        const size_t begin = (number - 1) * partSize;
        const size_t end = std::min(data.size(), begin + partSize);
        messages.push_back(NewsMessage("\"" + name + "\" yEnc (" + std::to_string(number) + "/" + std::to_string(total) + ")",
                                       YencPart(data, name, number, total, begin, end, style), style.crlf));
    }
    return messages;
}

std::string UuBlock(const Bytes& data, const std::string& name) {
    std::string text = "begin 644 " + name + "\n";
    for (const std::string& line : DataLines(data, false)) text += line;
    return text + "`\nend\n";
}

std::vector<std::string> SplitUuPost(const Bytes& data, const std::string& name, size_t linesPerPart, bool xx) {
    const std::vector<std::string> lines = DataLines(data, xx);
    // 100 bytes are three data lines, so two lines per part make two messages. linesPerPart must
    // not be 0; empty data gives no messages at all.
    const size_t total = (lines.size() + linesPerPart - 1) / linesPerPart;
    std::vector<std::string> messages;
    for (size_t part = 0; part < total; ++part) {
        std::string body = part == 0 ? "begin 644 " + name + "\n" : "";
        for (size_t i = part * linesPerPart; i < std::min(lines.size(), (part + 1) * linesPerPart); ++i) body += lines[i];
        // The zero-length line that ends the data, '`' or '+', goes with the end line into the
        // last message.
        if (part + 1 == total) body += std::string(1, UuCharacter(0, xx)) + "\nend\n";
        messages.push_back(NewsMessage(name + " (" + std::to_string(part + 1) + "/" + std::to_string(total) + ")", body));
    }
    return messages;
}

std::string Mbox(const std::vector<std::string>& messages) {
    std::string text;
    for (const std::string& message : messages) {
        text += "From poster@example.com Mon Jan  5 00:00:00 2027\n";
        size_t at = 0;
        while (at < message.size()) {
            const size_t end = message.find('\n', at);
            const std::string line = message.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
            // The header's "From:" has a colon and is left alone, as is a line already starting
            // with ">From ".
            if (line.rfind("From ", 0) == 0) text += ">";
            text += line;
            at = end == std::string::npos ? message.size() : end + 1;
        }
        if (!text.empty() && text.back() != '\n') text += "\n";
        text += "\n";
    }
    return text;
}

std::string Capture(const std::vector<std::string>& messages) {
    std::string text;
    unsigned id = 0;
    for (const std::string& message : messages) {
        std::string crlf;
        for (const char c : message) {
            // Only a bare LF gains a CR, so "a\nb\r\n" becomes "a\r\nb\r\n" and CR LF messages
            // pass unchanged.
            if (c == '\n' && (crlf.empty() || crlf.back() != '\r')) crlf += '\r';
            crlf += c;
        }
        // The closing dot must start a line of its own, so an unfinished last line is ended first.
        if (!crlf.empty() && crlf.back() != '\n') crlf += "\r\n";
        text += "222 0 <" + std::to_string(++id) + "@example.com> article\r\n" +
                encodings::testing::DotStuffed(crlf, true) + ".\r\n";
    }
    return text;
}

}  // namespace tolvane::archiver::message::testing
