#pragma once
// An owning type for the shell's item ID lists.

#include <windows.h>
#include <shlobj.h>

#include "common/handles.h"

namespace tolvane {

// Item ID lists from the shell's allocator.
struct PidlTraits {
    using Handle = LPITEMIDLIST;
    static Handle Empty() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { ::CoTaskMemFree(h); }
};
using UniquePidl = UniqueHandle<PidlTraits>;

}  // namespace tolvane
