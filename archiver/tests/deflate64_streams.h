#pragma once
// Deflate64 streams written bit by bit, with the bytes a literal model of the format says
// they hold: for the decoder's own tests and for the archive tests that carry them.

#include <cstdint>
#include <random>
#include <string>

#include "archiver/tests/decoder_feed.h"

namespace tolvane::archiver::testing {

inline constexpr uint16_t kDeflate64 = 9;

// A stream and the bytes the model says it holds.
struct Stream {
    BitWriter bits;
    std::string model;

    void StoredBlock(const std::string& data) {
        bits.Bits(0, 1);
        bits.Bits(0, 2);
        bits.AlignToByte();
        bits.Bits(static_cast<uint32_t>(data.size()), 16);
        bits.Bits(static_cast<uint32_t>(data.size()) ^ 0xFFFF, 16);
        for (const char c : data) bits.Bits(static_cast<uint8_t>(c), 8);
        model += data;
    }
    void FixedBlock(bool last) {
        bits.Bits(last ? 1 : 0, 1);
        bits.Bits(1, 2);
    }
    // The fixed code of a literal or length symbol.
    void Symbol(unsigned symbol) {
        if (symbol < 144) bits.Code(0x30 + symbol, 8);
        else if (symbol < 256) bits.Code(0x190 + symbol - 144, 9);
        else if (symbol < 280) bits.Code(symbol - 256, 7);
        else bits.Code(0xC0 + symbol - 280, 8);
    }
    void Literal(char c) {
        Symbol(static_cast<uint8_t>(c));
        model += c;
    }
    // A match by its codes and extra bits; the model copies byte by byte, as the format
    // defines it.
    void Match(unsigned lengthSymbol, uint32_t lengthBase, unsigned lengthExtraBits, uint32_t lengthExtra,
               unsigned distanceSymbol, uint32_t distanceBase, unsigned distanceExtraBits, uint32_t distanceExtra) {
        Symbol(lengthSymbol);
        bits.Bits(lengthExtra, lengthExtraBits);
        bits.Code(distanceSymbol, 5);
        bits.Bits(distanceExtra, distanceExtraBits);
        const size_t length = lengthBase + lengthExtra;
        const size_t distance = distanceBase + distanceExtra;
        for (size_t i = 0; i < length; ++i) model += model[model.size() - distance];
    }
    void EndOfBlock() { Symbol(256); }
};

inline std::string RandomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// History beyond 49153 bytes, then deflate64's own codes: a match of 1003 bytes (length
// code 285, base 3 and 16 extra bits), distances from codes 31 and 30, a long overlapping
// match of distance 1, and a match as long as the format allows.
inline Stream Deflate64Codes() {
    Stream stream;
    stream.StoredBlock(RandomBytes(60000, 1));
    stream.StoredBlock(RandomBytes(5000, 2));
    stream.FixedBlock(true);
    stream.Literal('x');
    stream.Match(285, 3, 16, 1000, 31, 49153, 14, 5000);
    stream.Match(257, 3, 0, 0, 30, 32769, 14, 100);
    stream.Match(285, 3, 16, 65535, 0, 1, 0, 0);
    stream.Match(284, 227, 5, 30, 29, 24577, 13, 8191);
    stream.Literal('y');
    stream.EndOfBlock();
    return stream;
}

}  // namespace tolvane::archiver::testing
