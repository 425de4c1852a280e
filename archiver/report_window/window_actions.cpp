/*
 * Puts text on the clipboard and opens folders and files through the shell; both open functions
 * check that the path exists before sharing one helper, and return an empty string on success or a
 * sentence saying what failed.
 */
#include "archiver/report_window/window_actions.h"

#include <shellapi.h>

#include <cstring>

#include "common/paths.h"

namespace tolvane::archiver::report_window {
namespace {

// The shell's result is a plain number, not a usable handle: 2 (file not found) gives a message
// ending in "(error 2).".
std::wstring ShellOpen(HWND owner, const std::wstring& path) {
    const auto result =
        reinterpret_cast<INT_PTR>(::ShellExecuteW(owner, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecute's results above 32 mean it went through.
    return result > 32 ? std::wstring()
                       : L"The shell could not open " + path + L" (error " + std::to_wstring(result) + L").";
}

}  // namespace

bool PutOnClipboard(HWND owner, const std::wstring& text) {
    // CF_UNICODETEXT ends at a null character, so it is counted too: "abc" takes 4 * 2 = 8 bytes.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    // SetClipboardData needs movable memory.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory) return false;
    if (void* target = ::GlobalLock(memory)) {
        std::memcpy(target, text.c_str(), bytes);
        ::GlobalUnlock(memory);
    }
    // Opened only once the memory is there, so a failed allocation or a busy clipboard leaves the
    // old contents in place.
    if (!::OpenClipboard(owner)) {
        ::GlobalFree(memory);
        return false;
    }
    ::EmptyClipboard();
    // The clipboard owns the memory once this succeeds.
    const bool put = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    if (!put) ::GlobalFree(memory);
    ::CloseClipboard();
    return put;
}

std::wstring OpenFolder(HWND owner, const std::wstring& folder) {
    if (!DirExists(folder)) return L"The folder " + folder + L" is no longer there.";
    return ShellOpen(owner, folder);
}

std::wstring OpenFile(HWND owner, const std::wstring& file) {
    if (!FileExists(file)) return L"There is no " + file + L" yet.";
    return ShellOpen(owner, file);
}

}  // namespace tolvane::archiver::report_window
