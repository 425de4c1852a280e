#include "archiver/crypto/strong_source.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "archiver/crypto/decryptor.h"
#include "archiver/crypto/sha1.h"
#include "archiver/crypto/strong_header.h"

namespace tolvane::archiver::crypto {
namespace {

constexpr size_t kReadAhead = 64 * 1024;
constexpr size_t kCrcSize = 4;

// PKWARE's DeriveKey, which is how CryptoAPI's CryptDeriveKey makes an AES key from a
// SHA-1 hash: the digest XORed into 64 bytes of 0x36 and into 64 bytes of 0x5C, each
// hashed again, the two digests one after the other, cut to the key's size.
std::vector<uint8_t> DeriveKey(const std::array<uint8_t, Sha1::kSize>& digest, size_t keySize) {
    std::vector<uint8_t> key;
    for (const uint8_t fill : {uint8_t{0x36}, uint8_t{0x5C}}) {
        uint8_t block[64];
        std::memset(block, fill, sizeof block);
        for (size_t i = 0; i < digest.size(); ++i) block[i] ^= digest[i];
        Sha1 sha;
        sha.Update(block, sizeof block);
        const std::array<uint8_t, Sha1::kSize> half = sha.Finish();
        key.insert(key.end(), half.begin(), half.end());
    }
    key.resize(keySize);
    return key;
}

uint32_t Crc32(const uint8_t* data, size_t count) {
    return static_cast<uint32_t>(::crc32(0, data, static_cast<uInt>(count)));
}

}  // namespace

StrongSource::StrongSource(ByteSource& entry, const std::string& password, uint32_t crc, uint64_t size)
    : entry_(entry), held_(kReadAhead + kBlock) {
    StrongHeader header = ReadStrongHeader(entry_, crc, size);

    Sha1 passwordHash;
    passwordHash.Update(reinterpret_cast<const uint8_t*>(password.data()), password.size());
    std::vector<uint8_t>& random = header.encryptedRandom;
    AesCbcDecryptor(DeriveKey(passwordHash.Finish(), header.keySize), header.iv).Decrypt(random.data(), random.size());
    // The random data is whole blocks, so its padding is a whole block of 16s.
    if (!std::all_of(random.end() - kBlock, random.end(), [](uint8_t byte) { return byte == kBlock; }))
        throw WrongPassword();

    Sha1 fileHash;
    fileHash.Update(header.ivForKey);
    fileHash.Update(random.data(), random.size() - kBlock);
    cbc_ = std::make_unique<AesCbcDecryptor>(DeriveKey(fileHash.Finish(), header.keySize), header.iv);
    std::vector<uint8_t>& check = header.encryptedCheck;
    cbc_->Decrypt(check.data(), check.size());
    const size_t checked = check.size() - kCrcSize;
    uint32_t stored = 0;
    std::memcpy(&stored, check.data() + checked, kCrcSize);  // MinGW targets are little-endian
    if (Crc32(check.data(), checked) != stored) throw WrongPassword();
}

void StrongSource::Refill() {
    std::memmove(held_.data(), held_.data() + start_, end_ - start_ + raw_);
    end_ -= start_;
    start_ = 0;
    const size_t got = entry_.Read(held_.data() + end_ + raw_, held_.size() - end_ - raw_);
    if (got == 0) {
        ended_ = true;
        RemovePadding();
        return;
    }
    raw_ += got;
    const size_t whole = raw_ - raw_ % kBlock;
    cbc_->Decrypt(held_.data() + end_, whole);
    end_ += whole;
    raw_ -= whole;
}

// PKCS #7: 1 to 16 bytes, each holding their count, after the last byte of data.
void StrongSource::RemovePadding() {
    if (raw_ != 0 || end_ - start_ < kBlock) throw UnpackError(FailureKind::EncryptedDataDamaged);
    const uint8_t padding = held_[end_ - 1];
    if (padding == 0 || padding > kBlock ||
        !std::all_of(held_.begin() + static_cast<std::ptrdiff_t>(end_ - padding),
                     held_.begin() + static_cast<std::ptrdiff_t>(end_), [&](uint8_t byte) { return byte == padding; }))
        throw UnpackError(FailureKind::EncryptedDataDamaged);
    end_ -= padding;
}

size_t StrongSource::Read(uint8_t* buffer, size_t count) {
    while (!ended_ && end_ - start_ <= kBlock) Refill();
    const size_t ready = ended_ ? end_ - start_ : end_ - start_ - kBlock;
    const size_t part = std::min(count, ready);
    std::memcpy(buffer, held_.data() + start_, part);
    start_ += part;
    return part;
}

void StrongSource::CheckEnd() {
    uint8_t rest[4096];
    while (Read(rest, sizeof rest) > 0) {
    }
    entry_.CheckEnd();
}

}  // namespace tolvane::archiver::crypto
