#pragma once
// CNG (bcrypt.dll) reports failures as NTSTATUS codes, not Win32 error codes.

#include <windows.h>
#include <bcrypt.h>

#include <string>

#include "archiver/unpack_error.h"

namespace tolvane::unpack {

// what, a colon and the text of a CNG status.
UnpackError CngFailure(const std::wstring& what, NTSTATUS status);

inline void CheckCng(NTSTATUS status, const wchar_t* what) {
    if (!BCRYPT_SUCCESS(status)) throw CngFailure(what, status);
}

}  // namespace tolvane::unpack
