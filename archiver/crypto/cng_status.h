#pragma once
// CNG (bcrypt.dll) calls report failure as NTSTATUS codes; their text is made with every
// other failure's, in failure_text.

#include <windows.h>
#include <bcrypt.h>

#include "archiver/unpack/failure_text.h"

namespace tolvane::unpack {

inline void CheckCng(NTSTATUS status, const wchar_t* what) {
    if (!BCRYPT_SUCCESS(status)) throw CngFailure(what, status);
}

}  // namespace tolvane::unpack
