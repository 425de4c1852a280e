#pragma once
// An entry encrypted with PKWARE's strong encryption (the password form, AES), as
// plaintext. Stored as: the decryption header (strong_header.h), then the entry's data in
// AES-CBC, padded to whole blocks (PKCS #7), in the chain the header's check data began.

#include <memory>
#include <string>
#include <vector>

#include "archiver/base/byte_source.h"
#include "archiver/crypto/aes_cbc.h"

namespace tolvane::archiver::crypto {

class StrongSource final : public ByteSource {
public:
    // Reads the header and derives the keys from the password: the password's key must
    // decrypt the random data to end in a whole block of padding, and the file's key made
    // from it the check data to match its CRC, else WrongPassword (a wrong password passes
    // both 1 time in 2^160). crc and size are the entry's, for a header that stores no IV.
    // Throws UnpackError when the header is cut short, damaged or asks for what is not read.
    StrongSource(ByteSource& entry, const std::string& password, uint32_t crc, uint64_t size);

    size_t Read(uint8_t* buffer, size_t count) override;
    // Reads what the decoder left, checking the padding, then the entry's own end.
    void CheckEnd() override;

private:
    static constexpr size_t kBlock = AesCbcDecryptor::kBlock;

    void Refill();
    void RemovePadding();

    ByteSource& entry_;
    std::unique_ptr<AesCbcDecryptor> cbc_;
    // held_[start_, end_) is decrypted and not yet given; after it, raw_ bytes read but not
    // yet decrypted (less than a block). The last block decrypted is held back until the
    // entry ends: only then is it known to carry the padding.
    std::vector<uint8_t> held_;
    size_t start_ = 0;
    size_t end_ = 0;
    size_t raw_ = 0;
    bool ended_ = false;
};

}  // namespace tolvane::archiver::crypto
