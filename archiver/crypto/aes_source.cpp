/*
 * Turns a WinZip AES entry into plaintext while authenticating it. DeriveKeys and the constructor
 * both consume the salt and verifier, so each needs the entry positioned at its start. Read passes
 * ciphertext from held_ through the HMAC and then the cipher, always holding back the last
 * kCodeSize bytes; CheckEnd drains the rest and compares those bytes with the HMAC.
 */
#include "archiver/crypto/aes_source.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "archiver/base/unpack_error.h"
#include "archiver/crypto/decryptor.h"
#include "archiver/crypto/pbkdf2.h"

namespace tolvane::archiver::crypto {
namespace {

constexpr uint32_t kIterations = 1000;
constexpr size_t kVerifierSize = 2;
constexpr size_t kReadAhead = 64 * 1024;

void CheckStrength(uint8_t strength) {
    if (strength < 1 || strength > 3) throw UnpackError(FailureKind::UnknownAesStrength);
}

size_t KeySize(uint8_t strength) { return 8 + 8 * strength; }  // 16, 24, 32
// 8, 12 or 16 bytes, so the 16 + kVerifierSize header buffers fit the longest salt.
size_t SaltSize(uint8_t strength) { return KeySize(strength) / 2; }

}  // namespace

std::optional<std::vector<uint8_t>> AesSource::DeriveKeys(ByteSource& entry, const std::string& password,
                                                          uint8_t strength) {
    CheckStrength(strength);
    const size_t saltSize = SaltSize(strength);
    uint8_t header[16 + kVerifierSize];
    ReadEncryptionHeader(entry, header, saltSize + kVerifierSize);
    const std::span<const uint8_t> salt(header, saltSize);
    Pbkdf2Sha1 derivation({reinterpret_cast<const uint8_t*>(password.data()), password.size()});
    // Both keys, then the verifier. For every key length the verifier lies in the last
    // block, derived first: a wrong password costs one block of the derivation, not all.
    const size_t keysSize = 2 * KeySize(strength);
    constexpr size_t kBlock = Pbkdf2Sha1::kBlockSize;
    // Rounded up to whole blocks. With SHA-1's 20-byte output, strength 1 needs 32 + 2 = 34 bytes,
    // so 2 blocks, with the verifier at offsets 32 and 33; strength 3 needs 66 bytes, so 4 blocks,
    // with it at 64 and 65.
    const uint32_t blocks = static_cast<uint32_t>((keysSize + kVerifierSize + kBlock - 1) / kBlock);
    std::vector<uint8_t> derived(blocks * kBlock);
    const Pbkdf2Sha1::Block last = derivation.DeriveBlock(salt, kIterations, blocks);
    std::copy(last.begin(), last.end(), derived.end() - kBlock);
    if (std::memcmp(derived.data() + keysSize, header + saltSize, kVerifierSize) != 0) return std::nullopt;
    for (uint32_t index = 1; index < blocks; ++index) {
        const Pbkdf2Sha1::Block block = derivation.DeriveBlock(salt, kIterations, index);
        std::copy(block.begin(), block.end(), derived.begin() + (index - 1) * kBlock);
    }
    // Drops the verifier and the unused tail, leaving exactly the two keys, the length the
    // constructor insists on.
    derived.resize(keysSize);
    return derived;
}

AesSource::AesSource(ByteSource& entry, std::span<const uint8_t> keys, uint8_t strength)
    : entry_(entry), held_(kReadAhead + kCodeSize) {
    // Checked before the header is read, since the strength decides how many bytes go into the
    // fixed buffer.
    CheckStrength(strength);
    const size_t keySize = KeySize(strength);
    if (keys.size() != 2 * keySize) throw UnpackError(FailureKind::AesKeyLength);
    uint8_t header[16 + kVerifierSize];
    // The bytes are not looked at; reading them moves the entry on to its encrypted data.
    ReadEncryptionHeader(entry_, header, SaltSize(strength) + kVerifierSize);
    ctr_ = std::make_unique<WinZipAesCtr>(keys.subspan(0, keySize));
    hmac_ = std::make_unique<HmacSha1>(keys.subspan(keySize, keySize));
}

// Moves the unread bytes to the front and fills the space behind them. Read calls this with at
// most kCodeSize bytes held, so there is always room and a read of 0 means the entry has ended,
// not that the buffer is full.
void AesSource::Refill() {
    std::memmove(held_.data(), held_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    const size_t got = entry_.Read(held_.data() + end_, held_.size() - end_);
    if (got == 0) entryEnded_ = true;
    end_ += got;
}

size_t AesSource::Read(uint8_t* buffer, size_t count) {
    while (end_ - start_ <= kCodeSize && !entryEnded_) Refill();
    if (end_ - start_ < kCodeSize) throw UnpackError(FailureKind::NoAuthenticationCode);
    // Whatever is held beyond the last kCodeSize bytes is certainly data. With 10 bytes left at
    // the end part is 0, which tells the caller that the plaintext is over.
    const size_t part = std::min(count, end_ - start_ - kCodeSize);
    // The code is over the encrypted bytes.
    hmac_->Update(held_.data() + start_, part);
    std::memcpy(buffer, held_.data() + start_, part);
    ctr_->Apply(buffer, part);
    start_ += part;
    return part;
}

void AesSource::CheckEnd() {
    uint8_t rest[4096];
    while (Read(rest, sizeof rest) > 0) {
    }
    // Read returned 0 for a nonzero count, so exactly the stored code remains at start_. It is
    // compared with the first 10 of the HMAC's bytes.
    const std::array<uint8_t, HmacSha1::kSize> code = hmac_->Finish();
    if (std::memcmp(code.data(), held_.data() + start_, kCodeSize) != 0)
        throw UnpackError(FailureKind::AuthenticationFailed);
    entry_.CheckEnd();
}

}  // namespace tolvane::archiver::crypto
