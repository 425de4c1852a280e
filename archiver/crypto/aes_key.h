#pragma once
// An AES key in CNG for one chaining mode. The provider handle must outlive the key made
// from it, so the two travel together (the key is declared last and so destroyed first).

#include <windows.h>
#include <bcrypt.h>

#include <cstdint>
#include <span>

#include "archiver/crypto/cng_handles.h"

namespace tolvane::archiver::crypto {

struct AesKey {
    BcryptAlgorithm algorithm;
    BcryptKey key;
};

// key: 16, 24 or 32 bytes; chainingMode: BCRYPT_CHAIN_MODE_ECB, _CBC, ... Throws
// UnpackError when the length is wrong or CNG refuses.
AesKey MakeAesKey(std::span<const uint8_t> key, const wchar_t* chainingMode);

}  // namespace tolvane::archiver::crypto
