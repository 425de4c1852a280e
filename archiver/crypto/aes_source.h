#pragma once
// An entry encrypted with WinZip's AES, as plaintext. Stored as: salt, 2-byte password
// verifier, the data encrypted in counter mode, then 10 bytes of HMAC-SHA1 over the
// encrypted data.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archiver/base/byte_source.h"
#include "archiver/crypto/aes_ctr.h"
#include "archiver/crypto/hmac_sha1.h"

namespace tolvane::archiver::crypto {

class AesSource final : public ByteSource {
public:
    static constexpr size_t kCodeSize = 10;

    // Reads the salt and the verifier from entry and derives both keys (the cipher's, then
    // the authentication code's) from password and the salt; nothing when the verifier
    // differs (1 wrong password in 65536 passes; the HMAC catches those). strength: 1, 2
    // or 3 (128, 192, 256-bit keys). Throws UnpackError when the header is cut short or
    // CNG fails.
    static std::optional<std::vector<uint8_t>> DeriveKeys(ByteSource& entry, const std::string& password,
                                                          uint8_t strength);

    // Reads past the salt and the verifier; keys: what DeriveKeys gave for this entry, so
    // an entry's keys are derived once, when its password is checked.
    AesSource(ByteSource& entry, std::span<const uint8_t> keys, uint8_t strength);

    size_t Read(uint8_t* buffer, size_t count) override;
    // Reads what the decoder left, then compares the HMAC with the stored code: a
    // mismatch (damage, or a wrong password that passed the verifier) throws UnpackError.
    void CheckEnd() override;

private:
    void Refill();

    ByteSource& entry_;
    std::unique_ptr<WinZipAesCtr> ctr_;
    std::unique_ptr<HmacSha1> hmac_;
    // Read ahead of the caller: the last kCodeSize bytes of the entry are the code, known
    // to be the end only once the entry source says so.
    std::vector<uint8_t> held_;
    size_t start_ = 0;
    size_t end_ = 0;
    bool entryEnded_ = false;
};

}  // namespace tolvane::archiver::crypto
