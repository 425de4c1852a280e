#pragma once
// How Tolvane tells the archiver which file an input was copied from. A uuencoded message
// goes to the archiver as a temporary copy (EXT1A2B.uue), whose name means nothing to the
// user and which is gone by the time anyone reads a report. The command line stays as it
// is; the archiver's process alone gets these two variables in its environment, and the
// archiver believes them only when the copy named is the input it was given, so one
// started by anything else (or a program it starts) reports what it was given.

namespace tolvane {

inline constexpr wchar_t kInputCopyVariable[] = L"TOLVANE_INPUT_COPY";          // the copy's full path
inline constexpr wchar_t kInputOriginalVariable[] = L"TOLVANE_INPUT_ORIGINAL";  // the file it was made from

}  // namespace tolvane
