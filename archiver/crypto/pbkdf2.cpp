#include "archiver/crypto/pbkdf2.h"

#include "archiver/crypto/cng_handles.h"
#include "archiver/crypto/cng_status.h"

namespace tolvane::unpack {

std::vector<uint8_t> Pbkdf2HmacSha1(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                                    uint32_t iterations, size_t length) {
    BCRYPT_ALG_HANDLE handle = nullptr;
    CheckCng(::BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA1_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG),
             FailureKind::CngOpenHmac);
    const BcryptAlgorithm algorithm(handle);
    std::vector<uint8_t> derived(length);
    // An empty password is a valid one; CNG still wants a pointer.
    uint8_t none = 0;
    CheckCng(::BCryptDeriveKeyPBKDF2(algorithm.get(), password.empty() ? &none : const_cast<PUCHAR>(password.data()),
                                     static_cast<ULONG>(password.size()),
                                     salt.empty() ? &none : const_cast<PUCHAR>(salt.data()),
                                     static_cast<ULONG>(salt.size()), iterations, derived.data(),
                                     static_cast<ULONG>(derived.size()), 0),
             FailureKind::CngDeriveKey);
    return derived;
}

}  // namespace tolvane::unpack
