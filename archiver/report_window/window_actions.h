#pragma once
// What the report window's buttons do outside the window: the clipboard and the shell.

#include <windows.h>

#include <string>

namespace tolvane::archiver::report_window {

// Plain text on the clipboard, replacing what was there. False when the clipboard is busy.
bool PutOnClipboard(HWND owner, const std::wstring& text);

// Opens an existing folder in the shell's file window; anything else (a file, a path a
// report made up) is not opened: the path comes from another process's report, and "open"
// on a program would start it. The reason when nothing was opened, else empty.
std::wstring OpenFolder(HWND owner, const std::wstring& folder);

// Opens a file with the program the user has for its kind (Notepad for .log).
std::wstring OpenFile(HWND owner, const std::wstring& file);

}  // namespace tolvane::archiver::report_window
