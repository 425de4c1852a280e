#pragma once
// Encoders of our own, for round trips and for the quirks real posts and mail carry that
// no oracle tool writes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::archiver::encodings::testing {

struct YencStyle {
    size_t lineLength = 128;
    bool escapeEverything = false;  // every byte escaped but those whose escape reads as a line end or "=y"
    bool plainDots = true;          // a '.' at a line start left unescaped
    bool plainBlanks = true;        // blanks and tabs at line starts and ends left unescaped
    bool crlf = true;
    bool dotStuffing = false;       // a news server's doubling of a line's leading '.'
};

// The body lines of a yEnc part, each with its line end.
std::string YencBody(const std::vector<uint8_t>& data, const YencStyle& style);

// Undoes what a news server does to a line starting with '.', over a whole text.
std::string DotStuffed(const std::string& text, bool crlf);

// xxencoded data lines of 45 bytes (the last shorter), each ending in LF; no begin or end line.
std::string XxLines(const std::vector<uint8_t>& data);

// A whole BinHex 4.0 file: the "(This file must be converted" line, then ':'-framed
// 64-character lines.
struct BinHexFile {
    std::string name = "file";
    uint32_t type = 0x54455854;     // 'TEXT'
    uint32_t creator = 0x74747874;  // 'ttxt'
    uint16_t flags = 0;
    std::vector<uint8_t> data{};
    std::vector<uint8_t> resource{};
    bool runLength = true;  // runs coded; 0x90 is escaped either way
};
std::string BinHexText(const BinHexFile& file);
uint16_t Crc16Xmodem(const std::vector<uint8_t>& bytes);

// Base64 in lines of lineLength characters (0: one line), each ended by lineEnd.
std::string Base64Text(const std::vector<uint8_t>& data, size_t lineLength, const std::string& lineEnd);

// Quoted-printable as RFC 2045 writes it, lines of at most 76 characters ended by lineEnd;
// the data's own line ends (LF) become lineEnd.
std::string QuotedPrintableText(const std::vector<uint8_t>& data, const std::string& lineEnd);

}  // namespace tolvane::archiver::encodings::testing
