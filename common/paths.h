#pragma once
// File-name rules shared by the whole program. A path's file name is what follows its
// last backslash or colon; its extension runs from the last dot of the file name, dot
// included, and is empty when the file name has no dot.

#include <string>
#include <string_view>

namespace tolvane {

// folder + "\" + name, also when folder already ends in a backslash (a drive's root):
// the file system reads the doubled backslash as one.
std::wstring JoinPath(std::wstring_view folder, std::wstring_view name);

std::wstring FileNameOf(std::wstring_view path);
std::wstring ExtensionOf(std::wstring_view path);
// Replaces the extension, or appends when there is none. An empty ext removes it.
std::wstring ChangeExtension(std::wstring_view path, std::wstring_view ext);
std::wstring RemoveExtension(std::wstring_view path);
// Upper-cases the ASCII letters a to z only.
std::wstring UpperAscii(std::wstring_view text);

bool FileOrDirExists(const std::wstring& path);
// A file, not a folder.
bool FileExists(const std::wstring& path);
bool DirExists(const std::wstring& path);

}  // namespace tolvane
