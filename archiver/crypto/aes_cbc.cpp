#include "archiver/crypto/aes_cbc.h"

#include <algorithm>
#include <cstring>

#include "archiver/crypto/cng_status.h"

namespace tolvane::archiver::crypto {

AesCbcDecryptor::AesCbcDecryptor(std::span<const uint8_t> key, std::span<const uint8_t, kBlock> iv)
    : aes_(MakeAesKey(key, BCRYPT_CHAIN_MODE_CBC)) {
    std::memcpy(chain_, iv.data(), kBlock);
}

void AesCbcDecryptor::Decrypt(uint8_t* data, size_t count) {
    if (count % kBlock != 0) throw UnpackError(FailureKind::AesPartBlock);
    while (count > 0) {
        const ULONG part = static_cast<ULONG>(std::min<size_t>(count, 1u << 30));
        // The chain is kept here, not left to what the provider does with the IV buffer
        // it is given: each call gets the IV its first block needs, so the result does
        // not depend on whether the last ciphertext block is written back into it.
        uint8_t iv[kBlock];
        std::memcpy(iv, chain_, kBlock);
        std::memcpy(chain_, data + part - kBlock, kBlock);  // read before it is decrypted in place
        ULONG made = 0;
        CheckCng(::BCryptDecrypt(aes_.key.get(), data, part, nullptr, iv, kBlock, data, part, &made, 0),
                 FailureKind::CngAesDecrypt);
        if (made != part) throw UnpackError(FailureKind::AesDecryptShort);
        data += part;
        count -= part;
    }
}

}  // namespace tolvane::archiver::crypto
