#include "archiver/crypto/aes_source.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "archiver/crypto/decryptor.h"
#include "archiver/crypto/pbkdf2.h"
#include "archiver/unpack/unpack_error.h"

namespace tolvane::unpack {
namespace {

constexpr uint32_t kIterations = 1000;
constexpr size_t kVerifierSize = 2;
constexpr size_t kReadAhead = 64 * 1024;

}  // namespace

AesSource::AesSource(ByteSource& entry, const std::string& password, uint8_t strength)
    : entry_(entry), held_(kReadAhead + kCodeSize) {
    if (strength < 1 || strength > 3) throw UnpackError(FailureKind::UnknownAesStrength);
    const size_t keySize = 8 + 8 * strength;  // 16, 24, 32
    const size_t saltSize = keySize / 2;
    uint8_t header[16 + kVerifierSize];
    ReadEncryptionHeader(entry_, header, saltSize + kVerifierSize);
    const std::vector<uint8_t> derived =
        Pbkdf2HmacSha1({reinterpret_cast<const uint8_t*>(password.data()), password.size()},
                       {header, saltSize}, kIterations, 2 * keySize + kVerifierSize);
    if (std::memcmp(derived.data() + 2 * keySize, header + saltSize, kVerifierSize) != 0) throw WrongPassword();
    const std::span<const uint8_t> keys(derived);
    ctr_ = std::make_unique<WinZipAesCtr>(keys.subspan(0, keySize));
    hmac_ = std::make_unique<HmacSha1>(keys.subspan(keySize, keySize));
}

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
    const std::array<uint8_t, HmacSha1::kSize> code = hmac_->Finish();
    if (std::memcmp(code.data(), held_.data() + start_, kCodeSize) != 0)
        throw UnpackError(FailureKind::AuthenticationFailed);
    entry_.CheckEnd();
}

}  // namespace tolvane::unpack
