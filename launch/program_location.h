#pragma once
// Finding a program: along the system's search path for programs and on the drives C to Z.

#include <optional>
#include <span>
#include <string>

namespace tolvane {

// The first existing file among the candidates. A candidate is either a path from a
// drive's root ("\Folder\Tool.exe") or a bare file name ("Tool.exe"). For each drive from
// C to Z, and within it for each candidate in order: when useSearchPath is on, the search
// path is asked for the candidate's file name; then, unless the drive is removable, the
// drive letter, a colon and the candidate is tried (for a bare name, a file in that
// drive's current folder). A folder is never taken for a file. On success path holds the
// search's full path or the drive-qualified text; otherwise path is left as it was.
// Callers should switch off critical-error dialogs first: empty drives are looked at too.
bool FindFileOnDrives(std::span<const std::wstring> candidates, bool useSearchPath, std::wstring& path);

// SearchPathW with no folder list and no default extension: the full path of a file of
// that name along the standard search path for programs, or nothing. An answer longer
// than MAX_PATH is asked for again with the room it needs; a folder of that name found
// first on the path counts as nothing.
std::optional<std::wstring> FindOnSearchPath(const std::wstring& fileName);

}  // namespace tolvane
