#pragma once
// What Tolvane tells the archiver of its input (common/input_origin.h): the file a temporary
// copy was made from and, for a copy of several message files joined end to end, where each
// of them lies in it. Believed only when the copy named is the input given: an archiver
// started by anything else reports what it was given and reads it as one file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archiver/base/report.h"

namespace tolvane::archiver::program {

struct GroupFile {
    InputPart part;     // where it lies in the copy
    std::wstring path;  // where it was, for reports only: nothing opens it
};

struct InputOrigin {
    std::wstring original;         // the file the user saw (the first of a group)
    std::wstring copy;             // the input, full path
    std::vector<GroupFile> group;  // the files joined in the copy, in order; empty for a copy of one
};

std::optional<InputOrigin> ToldOrigin(const std::wstring& input);

// The list beside a joined copy, read; nothing when a line cannot be read or the files do
// not lie in order, one after another without overlapping, within the copy's size.
std::optional<std::vector<GroupFile>> ParseGroupList(std::string_view text, uint64_t copySize);

// The full path of path, or path itself when Windows cannot form it.
std::wstring FullPath(const std::wstring& path);

}  // namespace tolvane::archiver::program
