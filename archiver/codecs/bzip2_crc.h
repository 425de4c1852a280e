#pragma once
// bzip2's CRC-32: zip's polynomial, but fed most significant bit first (zip's CRC, zlib's
// crc32, is the bit-reversed form and gives other values). Eight bytes a step by eight
// tables: each step's lookups are independent of each other.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tolvane::archiver::codecs::bzip2 {

namespace detail {

using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

// tables[k][n]: the CRC register after byte n then k zero bytes, from a zero register.
constexpr CrcTables MakeCrcTables() {
    CrcTables tables{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t crc = n << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc << 1) ^ ((crc & 0x80000000u) ? 0x04C11DB7u : 0);
        tables[0][n] = crc;
    }
    for (size_t k = 1; k < tables.size(); ++k)
        for (uint32_t n = 0; n < 256; ++n)
            tables[k][n] = (tables[k - 1][n] << 8) ^ tables[0][tables[k - 1][n] >> 24];
    return tables;
}

inline constexpr CrcTables kCrcTables = MakeCrcTables();

}  // namespace detail

constexpr uint32_t kCrcStart = 0xFFFFFFFFu;  // the register before the first byte; the CRC is its complement at the end

// The register after data, from register crc.
inline uint32_t CrcUpdate(uint32_t crc, const uint8_t* data, size_t count) {
    const auto& t = detail::kCrcTables;
    for (; count >= 8; data += 8, count -= 8) {
        crc ^= (uint32_t{data[0]} << 24) | (uint32_t{data[1]} << 16) | (uint32_t{data[2]} << 8) | data[3];
        crc = t[7][crc >> 24] ^ t[6][(crc >> 16) & 0xFF] ^ t[5][(crc >> 8) & 0xFF] ^ t[4][crc & 0xFF] ^
              t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
    }
    for (; count > 0; ++data, --count) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *data];
    return crc;
}

}  // namespace tolvane::archiver::codecs::bzip2
