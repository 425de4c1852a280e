/*
 * Builds a CNG AES key in three steps: open a provider, set its chaining mode, generate the key
 * from it. Each handle goes into its owner as soon as it exists, so a later step that throws
 * leaves nothing open.
 */
#include "archiver/crypto/aes_key.h"

#include <cwchar>

#include "archiver/crypto/cng_status.h"

namespace tolvane::archiver::crypto {

AesKey MakeAesKey(std::span<const uint8_t> key, const wchar_t* chainingMode) {
    if (key.size() != 16 && key.size() != 24 && key.size() != 32) throw UnpackError(FailureKind::AesKeyLength);
    AesKey made;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    CheckCng(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_AES_ALGORITHM, nullptr, 0), FailureKind::CngOpenAes);
    made.algorithm.reset(algorithm);
    // The property's size counts the terminating NUL.
    const ULONG modeSize = static_cast<ULONG>((std::wcslen(chainingMode) + 1) * sizeof(wchar_t));
    // Must come before the key is generated: a key takes its chaining mode from the provider at
    // creation.
    CheckCng(::BCryptSetProperty(made.algorithm.get(), BCRYPT_CHAINING_MODE,
                                 reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(chainingMode)), modeSize, 0),
             FailureKind::CngChainingMode);
    BCRYPT_KEY_HANDLE handle = nullptr;
    CheckCng(::BCryptGenerateSymmetricKey(made.algorithm.get(), &handle, nullptr, 0, const_cast<PUCHAR>(key.data()),
                                          static_cast<ULONG>(key.size()), 0),
             FailureKind::CngAesKey);
    made.key.reset(handle);
    return made;
}

}  // namespace tolvane::archiver::crypto
