#pragma once
// BinHex 4.0 decoded as it comes, from the text after the "(This file must be converted
// with BinHex" line (which the caller finds): the ':'-framed body of six-bit characters
// (line breaks and blanks skipped), its run-length coding (0x90), the header with its
// CRC, the data fork, given as it is decoded, with its CRC, and the resource fork, whose
// bytes are only counted and checked. The CRCs are CRC-16/XMODEM over each section.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tolvane::archiver::encodings {

struct BinHexHeader {
    std::string name;  // the Mac file name's bytes, as they came
    uint32_t type = 0;
    uint32_t creator = 0;
    uint16_t flags = 0;
    uint32_t dataLength = 0;
    uint32_t resourceLength = 0;
};

enum class BinHexCrc { NotYet, Held, Failed };

struct BinHexStatus {
    bool started = false;       // the opening ':' seen
    bool closed = false;        // the closing ':' seen
    bool headerRead = false;
    bool complete = false;      // every section and its CRC read
    BinHexCrc headerCrc = BinHexCrc::NotYet;
    BinHexCrc dataCrc = BinHexCrc::NotYet;
    BinHexCrc resourceCrc = BinHexCrc::NotYet;
    uint64_t dataWritten = 0;
    uint64_t resourceSkipped = 0;
    uint64_t strayCharacters = 0;  // neither of the alphabet nor blank nor line end
    uint64_t bytesAfterEnd = 0;    // decoded bytes after the resource fork's CRC
    bool badRepeat = false;        // a repeat marker with nothing before it to repeat
};

class BinHexDecoder {
public:
    // Decodes input, appending the data fork's bytes to dataFork. Gives the bytes read:
    // all of input, or up to and with the closing ':'.
    size_t Decode(std::span<const uint8_t> input, std::vector<uint8_t>& dataFork);

    const BinHexHeader& header() const { return header_; }
    const BinHexStatus& status() const { return status_; }

private:
    enum class Section : uint8_t { Header, DataFork, DataCrc, ResourceFork, ResourceCrc, After };

    void Expand(uint8_t byte, std::vector<uint8_t>& dataFork);
    void Take(uint8_t byte, std::vector<uint8_t>& dataFork);
    void TakeHeaderByte(uint8_t byte);

    // Six-bit layer.
    uint32_t bits_ = 0;
    unsigned bitCount_ = 0;
    // Run-length layer.
    bool marker_ = false;
    bool havePrevious_ = false;
    uint8_t previous_ = 0;
    // Sections.
    Section section_ = Section::Header;
    std::vector<uint8_t> headerBytes_;
    uint64_t left_ = 0;  // bytes left of the fork being read
    uint16_t crc_ = 0;
    uint16_t storedCrc_ = 0;
    unsigned crcBytes_ = 0;
    BinHexHeader header_;
    BinHexStatus status_;
};

}  // namespace tolvane::archiver::encodings
