#pragma once
// The extraction run: every zip file and every file holding a uuencoded attachment
// directly inside the source folder is handed, one at a time, to the archiver.

#include <optional>
#include <string>

#include "extraction/temp_copies.h"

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
};

void ExtractionRun(RunHost& host, TempCopies& tempCopies, const std::wstring& archiverPath);

}  // namespace tolvane
