#include "archiver/assembly/crc32_combine.h"

#include <array>
#include <cstddef>

namespace tolvane::archiver::assembly {
namespace {

// Polynomials over GF(2) modulo zip's CRC polynomial, bits reflected as the CRC keeps them:
// the highest bit is x^0.
constexpr uint32_t kPolynomial = 0xEDB88320;

constexpr uint32_t MultiplyModP(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
        if (a & m) product ^= b;
        b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
}

// x^(2^k) modulo the polynomial, for k from 0.
constexpr std::array<uint32_t, 64> kPowers = [] {
    std::array<uint32_t, 64> powers{};
    powers[0] = 1u << 30;  // x^1
    for (size_t k = 1; k < powers.size(); ++k) powers[k] = MultiplyModP(powers[k - 1], powers[k - 1]);
    return powers;
}();

// x^(8 n) modulo the polynomial: n bytes of zeros appended.
uint32_t ShiftBytes(uint64_t n) {
    uint32_t power = 1u << 31;  // x^0
    for (size_t k = 3; n != 0; n >>= 1, ++k)
        if (n & 1) power = MultiplyModP(kPowers[k % kPowers.size()], power);
    return power;
}

}  // namespace

uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t secondLength) {
    return MultiplyModP(ShiftBytes(secondLength), first) ^ second;
}

}  // namespace tolvane::archiver::assembly
