#pragma once
// DLLs of the system folder, loaded by their full path: the current folder (for the
// archiver, the folder it unpacks into, whose files come from the input) never supplies
// one, whatever the DLL search order.

#include <windows.h>

#include <string>

#include "common/handles.h"

namespace tolvane {

// The system folder (System32, or SysWOW64 for a 32-bit program on 64-bit Windows);
// empty when it cannot be had.
std::wstring SystemFolder();

// The DLL of that name from the system folder; empty when it is not there.
LibraryHandle LoadSystemLibrary(const wchar_t* name);

// The function of that name in module, as Function; nullptr when it has none.
template <typename Function>
Function LibraryFunction(HMODULE module, const char* name) {
    // Through void*: GetProcAddress gives a function pointer of one fixed type.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace tolvane
