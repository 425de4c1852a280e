/*
 * Tells UniqueHandle, for each kind of CNG handle, what empty is, when there is something to close
 * and which call closes it. The Windows headers define these handle types as plain pointers, so
 * the separate traits are what keep the owners distinct types and each handle with its own closing
 * call.
 */
#pragma once
// Owning types for CNG (bcrypt.dll) handles; code using them links bcrypt.

#include <windows.h>
#include <bcrypt.h>

#include "common/handles.h"

namespace tolvane::archiver::crypto {

// Algorithm providers (BCryptOpenAlgorithmProvider).
struct BcryptAlgorithmTraits {
    using Handle = BCRYPT_ALG_HANDLE;
    static Handle Empty() { return nullptr; }
    // Null counts as nothing to close, so an empty owner makes no CNG call.
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { ::BCryptCloseAlgorithmProvider(h, 0); }
};
using BcryptAlgorithm = tolvane::UniqueHandle<BcryptAlgorithmTraits>;

struct BcryptKeyTraits {
    using Handle = BCRYPT_KEY_HANDLE;
    static Handle Empty() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { ::BCryptDestroyKey(h); }
};
using BcryptKey = tolvane::UniqueHandle<BcryptKeyTraits>;

struct BcryptHashTraits {
    using Handle = BCRYPT_HASH_HANDLE;
    static Handle Empty() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { ::BCryptDestroyHash(h); }
};
using BcryptHash = tolvane::UniqueHandle<BcryptHashTraits>;

}  // namespace tolvane::archiver::crypto
