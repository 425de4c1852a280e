// Relies on BinHex 4.0's layout: name length (1 byte), name, version (1), type (4),
// creator (4), flags (2), data length (4), resource length (4), all big-endian, then the
// header's CRC; each fork followed by its CRC. A CRC covers its section's bytes as they
// stand after run-length decoding (CRC-16/XMODEM, which equals BinHex's own reckoning with
// two zero bytes fed after the section). Memory is fixed: the header is at most 274 bytes.
#include "archiver/encodings/binhex_decoder.h"

#include <array>

namespace tolvane::archiver::encodings {
namespace {

// Turns BinHex text into the data fork's bytes through a chain of layers: Decode packs six-bit
// characters into bytes, Expand undoes the run-length coding, and Take hands each resulting byte
// to the section being read. TakeHeaderByte gathers the header and sets the fork lengths that
// drive the later sections. All progress lives in members, so a chunk may end anywhere, even
// between a repeat marker and its count. Failed CRCs and stray characters are recorded in status_
// and decoding goes on.
constexpr uint8_t kSkip = 0x40, kColon = 0x41, kStray = 0x42;

constexpr std::array<uint8_t, 256> MakeTable() {
    std::array<uint8_t, 256> table{};
    // Without this fill, unlisted characters would stay 0, which is the valid value of '!'.
    for (auto& entry : table) entry = kStray;
    const char* alphabet = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
    for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(alphabet[i])] = i;
    table[' '] = table['\t'] = table['\r'] = table['\n'] = kSkip;
    table[':'] = kColon;
    return table;
}
constexpr std::array<uint8_t, 256> kValues = MakeTable();

constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        unsigned c = n << 8;
        // Bits shifted past the sixteenth stay in c, but the test looks at bit 15 alone and the
        // final cast drops them. Entry 1 goes from 0x0100 to 0x8000 in seven steps, and the eighth
        // gives 0x1021.
        for (int k = 0; k < 8; ++k) c = c & 0x8000 ? (c << 1) ^ 0x1021 : c << 1;
        table[n] = static_cast<uint16_t>(c);
    }
    return table;
}
constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

uint16_t CrcStep(uint16_t crc, uint8_t byte) {
    return static_cast<uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ byte) & 0xFF]);
}

uint32_t BigEndian(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

constexpr size_t kHeaderFixed = 1 + 4 + 4 + 2 + 4 + 4 + 2;  // after the name

}  // namespace

size_t BinHexDecoder::Decode(std::span<const uint8_t> input, std::vector<uint8_t>& dataFork) {
    size_t at = 0;
    // Text before the opening ':' is consumed without being counted as stray.
    if (!status_.started) {
        while (at < input.size() && input[at] != ':') ++at;
        if (at == input.size()) return at;
        status_.started = true;
        ++at;
    }
    // The increment still runs after the closing ':', so the result counts it; a later call
    // returns 0.
    for (; at < input.size() && !status_.closed; ++at) {
        const uint8_t value = kValues[input[at]];
        if (value < 64) {
            bits_ = bits_ << 6 | value;
            bitCount_ += 6;
            if (bitCount_ >= 8) {
                bitCount_ -= 8;
                // The count before each character is 0, 2, 4 or 6, so one character completes at
                // most one byte. Older bits left above it in bits_ are cut off by the cast.
                Expand(static_cast<uint8_t>(bits_ >> bitCount_), dataFork);
            }
        } else if (value == kColon) {
            status_.closed = true;
        } else if (value == kStray) {
            ++status_.strayCharacters;
        }
    }
    return at;
}

void BinHexDecoder::Expand(uint8_t byte, std::vector<uint8_t>& dataFork) {
    if (marker_) {
        marker_ = false;
        // A zero count means a literal 0x90, which then becomes the byte a following marker
        // repeats.
        if (byte == 0) {
            previous_ = 0x90;
            havePrevious_ = true;
            Take(0x90, dataFork);
        } else if (!havePrevious_) {
            status_.badRepeat = true;
        } else {
            // The count includes the byte already given.
            for (unsigned k = 1; k < byte; ++k) Take(previous_, dataFork);
        }
        return;
    }
    if (byte == 0x90) {
        marker_ = true;
        return;
    }
    previous_ = byte;
    havePrevious_ = true;
    Take(byte, dataFork);
}

void BinHexDecoder::Take(uint8_t byte, std::vector<uint8_t>& dataFork) {
    switch (section_) {
        case Section::Header: TakeHeaderByte(byte); return;
        case Section::DataFork:
        case Section::ResourceFork:
            crc_ = CrcStep(crc_, byte);
            if (section_ == Section::DataFork) {
                dataFork.push_back(byte);
                ++status_.dataWritten;
            } else {
                ++status_.resourceSkipped;
            }
            // left_ is at least 1 on entry, because empty forks go straight to their CRC; from 0
            // this decrement would wrap around.
            if (--left_ == 0) {
                section_ = section_ == Section::DataFork ? Section::DataCrc : Section::ResourceCrc;
                crcBytes_ = 0;
            }
            return;
        case Section::DataCrc:
        case Section::ResourceCrc: {
            storedCrc_ = static_cast<uint16_t>(storedCrc_ << 8 | byte);
            if (++crcBytes_ < 2) return;
            const BinHexCrc result = storedCrc_ == crc_ ? BinHexCrc::Held : BinHexCrc::Failed;
            // The next section's CRC starts from zero, so an empty fork matches a stored CRC of 0.
            crc_ = 0;
            storedCrc_ = 0;
            if (section_ == Section::DataCrc) {
                status_.dataCrc = result;
                left_ = header_.resourceLength;
                section_ = left_ ? Section::ResourceFork : Section::ResourceCrc;
                crcBytes_ = 0;
            } else {
                status_.resourceCrc = result;
                status_.complete = true;
                section_ = Section::After;
            }
            return;
        }
        case Section::After: ++status_.bytesAfterEnd; return;
    }
}

void BinHexDecoder::TakeHeaderByte(uint8_t byte) {
    headerBytes_.push_back(byte);
    const size_t nameLength = headerBytes_[0];
    // The first byte fixes the total: a 4-byte name needs 1 + 4 + 21 = 26 bytes, of which the CRC
    // covers the first 24.
    if (headerBytes_.size() < 1 + nameLength + kHeaderFixed) return;
    const uint8_t* h = headerBytes_.data();
    const size_t covered = headerBytes_.size() - 2;
    uint16_t crc = 0;
    for (size_t i = 0; i < covered; ++i) crc = CrcStep(crc, h[i]);
    const uint8_t* fields = h + 1 + nameLength + 1;  // past the version byte
    header_.name.assign(reinterpret_cast<const char*>(h + 1), nameLength);
    header_.type = BigEndian(fields, 4);
    header_.creator = BigEndian(fields + 4, 4);
    header_.flags = static_cast<uint16_t>(BigEndian(fields + 8, 2));
    header_.dataLength = BigEndian(fields + 10, 4);
    header_.resourceLength = BigEndian(fields + 14, 4);
    // A mismatch is only recorded; the lengths just read steer the forks either way.
    status_.headerCrc = BigEndian(fields + 18, 2) == crc ? BinHexCrc::Held : BinHexCrc::Failed;
    status_.headerRead = true;
    headerBytes_.clear();
    headerBytes_.shrink_to_fit();
    crc_ = 0;
    left_ = header_.dataLength;
    section_ = left_ ? Section::DataFork : Section::DataCrc;
    crcBytes_ = 0;
}

}  // namespace tolvane::archiver::encodings
