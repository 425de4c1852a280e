#pragma once
// An entry encrypted with the traditional PKWARE cipher, as plaintext.

#include <string>

#include "archiver/base/byte_source.h"
#include "archiver/crypto/zip_crypto.h"

namespace tolvane::archiver::crypto {

class ZipCryptoSource final : public ByteSource {
public:
    // Reads and decrypts the 12-byte header; throws WrongPassword when it does not end with
    // checkByte (a wrong password passes this 1 time in 256; the CRC catches those).
    ZipCryptoSource(ByteSource& entry, const std::string& password, uint8_t checkByte);

    size_t Read(uint8_t* buffer, size_t count) override;
    bool Ended() const override { return entry_.Ended(); }
    void CheckEnd() override { entry_.CheckEnd(); }

private:
    ByteSource& entry_;
    ZipCryptoKeys keys_;
};

}  // namespace tolvane::archiver::crypto
