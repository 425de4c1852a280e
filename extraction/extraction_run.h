#pragma once
// The extraction run: every zip file and every file holding a uuencoded attachment
// directly inside the source folder is handed, one at a time, to the archiver.

#include <optional>
#include <string>

#include "extraction/run_progress.h"
#include "extraction/target_dirs.h"
#include "extraction/temp_copies.h"
#include "launch/program_launch.h"

namespace tolvane {

// One folder tree's selection as the run reads it.
struct FolderSelection {
    std::wstring directory;               // file-system path; empty when there is none
    std::optional<std::wstring> caption;  // the selected item's caption; none when nothing is selected
};

// What the run needs of the main window. Each value is read at the moment of use.
class RunHost {
public:
    virtual ~RunHost() = default;
    virtual FolderSelection SourceSelection() = 0;
    virtual FolderSelection TargetSelection() = 0;
    virtual bool TargetsUnique() = 0;  // the check box, on only when fully checked
    virtual void SetCaption(const std::wstring& text) = 0;
    virtual void ProcessPendingMessages() = 0;  // once
    virtual RunProgress& Progress() = 0;  // shown on the window's taskbar button
};

// Reports an invalid source or target selection in a plain message box and ends; the
// target is checked again before each file, since the user may pick another item while
// pending messages are processed. AppError escapes (no temporary file to be had, no
// subfolder can be made, a read error); the caller's error report shows it. Progress is
// shown from the start of the walk over the source folder to its end, escaping errors
// included.
void ExtractionRun(RunHost& host, TempCopies& tempCopies, const std::wstring& archiverPath);
// The same with the clock that names unique subfolders given.
void ExtractionRun(RunHost& host, TempCopies& tempCopies, const std::wstring& archiverPath, const LocalClock& clock);

// Starts the archiver on one input file in targetDir (its working folder), minimised,
// with "-min -e -o" and the input, and waits for it to end. Its exit code is not used.
// originalPath: the file inputPath is a temporary copy of, told to the archiver in its
// environment (common/input_origin.h) so that its reports name that file; empty for none.
void RunArchiver(const std::wstring& archiverPath, const std::wstring& inputPath, const std::wstring& targetDir,
                 const BeforeStartFailureMessage& beforeFailureMessage = {}, const std::wstring& originalPath = {});

}  // namespace tolvane
