#pragma once
// How Tolvane tells the archiver which file an input was copied from. A uuencoded message
// goes to the archiver as a temporary copy (EXT1A2B.uue), whose name means nothing to the
// user and which is gone by the time anyone reads a report. The command line stays as it
// is; the archiver's process alone gets these variables in its environment, and the
// archiver believes them only when the copy named is the input it was given, so one
// started by anything else (or a program it starts) reports what it was given.

namespace tolvane {

inline constexpr wchar_t kInputCopyVariable[] = L"TOLVANE_INPUT_COPY";          // the copy's full path
inline constexpr wchar_t kInputOriginalVariable[] = L"TOLVANE_INPUT_ORIGINAL";  // the file it was made from
// A copy made of several message files (the files of a split post, one after another) also
// gets the full path of a list made beside it: UTF-8, one line per file in the copy's order,
// "OFFSET<TAB>LENGTH<TAB>FULL PATH" (decimal: where the file begins in the copy, its length),
// each line ended by CR LF. The original named above is then the file the user saw first.
inline constexpr wchar_t kInputGroupVariable[] = L"TOLVANE_INPUT_GROUP";

}  // namespace tolvane
