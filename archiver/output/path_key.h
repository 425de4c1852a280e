#pragma once
// The form under which Windows finds a relative path the name rule gave: upper case as the
// file system folds it, so paths that differ only in letter case have one key.

#include <string>
#include <string_view>

namespace tolvane::archiver::output {

std::wstring PathKey(std::wstring_view relative);

}  // namespace tolvane::archiver::output
