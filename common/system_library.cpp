/*
 * Loads system DLLs by full path.
 */
#include "common/system_library.h"

namespace tolvane {

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    // When the buffer is too small, the call returns the size it needs, so folder holds no usable
    // path then.
    if (length == 0 || length >= MAX_PATH) return {};
    return std::wstring(folder, length);
}

LibraryHandle LoadSystemLibrary(const wchar_t* name) {
    const std::wstring folder = SystemFolder();
    if (folder.empty()) return LibraryHandle();
    return LibraryHandle(::LoadLibraryW((folder + L"\\" + name).c_str()));
}

}  // namespace tolvane
