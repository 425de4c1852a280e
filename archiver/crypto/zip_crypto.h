#pragma once
// The traditional PKWARE cipher ("ZipCrypto"): three 32-bit keys stirred by CRC-32 steps.
// It is not in CNG (it is no standard cipher) and takes a few lines.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvane::archiver::crypto {

class ZipCryptoKeys {
public:
    static constexpr size_t kHeaderSize = 12;  // random bytes before the data; the last is the check byte

    explicit ZipCryptoKeys(std::span<const uint8_t> password);

    void Decrypt(uint8_t* data, size_t count);
    void Encrypt(uint8_t* data, size_t count);

private:
    uint8_t StreamByte() const;
    void Update(uint8_t plain);

    uint32_t keys_[3] = {0x12345678, 0x23456789, 0x34567890};
};

// The check byte an entry's decrypted header ends with: the CRC's high byte, or the DOS
// time's when flag bit 3 says the CRC comes after the data.
uint8_t ZipCryptoCheckByte(uint16_t flags, uint32_t crc, uint16_t dosTime);

}  // namespace tolvane::archiver::crypto
