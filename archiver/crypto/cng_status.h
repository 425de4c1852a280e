#pragma once
// CNG (bcrypt.dll) calls report failure as NTSTATUS codes; their text is made with every
// other failure's, in failure_text.cpp.

#include <windows.h>
#include <bcrypt.h>

#include "archiver/base/unpack_error.h"

namespace tolvane::archiver::crypto {

// kind: which call failed (one of the Cng kinds).
inline void CheckCng(NTSTATUS status, FailureKind kind) {
    if (!BCRYPT_SUCCESS(status)) throw UnpackError({.kind = kind, .code = status});
}

}  // namespace tolvane::archiver::crypto
