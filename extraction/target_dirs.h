#pragma once
// Per-file target subfolders: a fresh subfolder of the target folder named after the
// input file, made unique by a prefix character that depends on the day.

#include <windows.h>

#include <functional>
#include <string>

namespace tolvane {

// The current local date and time; a parameter so that tests can fix the day.
using LocalClock = std::function<SYSTEMTIME()>;
SYSTEMTIME SystemLocalTime();

// The local time as days since 30 December 1899 (time of day as the fraction), rounded
// to the nearest whole day with a half going to the even one, modulo 78, plus 48: a
// character from "0" to "}", the same from one noon to the next.
wchar_t UniquePrefixChar(const SYSTEMTIME& localTime);

// Creates targetDir + "\" + the input's file name without its extension and gives back
// its path. While that folder exists or cannot be created, the day's prefix character is
// put in front of the name and the next candidate is tried. Raises AppError naming the
// target folder when no candidate can be created.
std::wstring MakeUniqueTargetDir(const std::wstring& targetDir, const std::wstring& inputPath,
                                 const LocalClock& clock = SystemLocalTime);

}  // namespace tolvane
