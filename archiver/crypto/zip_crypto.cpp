/*
 * Runs the cipher over buffers in place: StreamByte makes a byte from the third key, then Update
 * stirs the plain byte into all three keys. The keys carry on between calls, so bytes must pass in
 * stream order, none skipped or repeated.
 */
#include "archiver/crypto/zip_crypto.h"

#include <zlib.h>

namespace tolvane::archiver::crypto {
namespace {

uint32_t CrcStep(uint32_t crc, uint8_t byte) {
    static const z_crc_t* const table = ::get_crc_table();
    return static_cast<uint32_t>(table[(crc ^ byte) & 0xFF]) ^ (crc >> 8);
}

}  // namespace

ZipCryptoKeys::ZipCryptoKeys(std::span<const uint8_t> password) {
    for (const uint8_t byte : password) Update(byte);
}

uint8_t ZipCryptoKeys::StreamByte() const {
    // At most 0xFFFF, so the product below fits in 32 bits.
    const uint32_t temp = (keys_[2] & 0xFFFF) | 2;
    return static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
}

void ZipCryptoKeys::Update(uint8_t plain) {
    keys_[0] = CrcStep(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813 + 1;
    keys_[2] = CrcStep(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
}

void ZipCryptoKeys::Decrypt(uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        data[i] ^= StreamByte();
        // Already plain here, as Update needs; Encrypt has to save it before the XOR.
        Update(data[i]);
    }
}

void ZipCryptoKeys::Encrypt(uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t plain = data[i];
        data[i] ^= StreamByte();
        Update(plain);
    }
}

uint8_t ZipCryptoCheckByte(uint16_t flags, uint32_t crc, uint16_t dosTime) {
    return (flags & 0x0008) ? static_cast<uint8_t>(dosTime >> 8) : static_cast<uint8_t>(crc >> 24);
}

}  // namespace tolvane::archiver::crypto
