#include "extraction/extraction_run.h"

#include <windows.h>

#include <optional>
#include <string>

#include "common/handles.h"
#include "common/messages.h"
#include "common/paths.h"
#include "extraction/uu_detector.h"
#include "launch/program_launch.h"

namespace tolvane {
namespace {

// Shows "<prefix><caption>" and answers false when the selection has no file-system path.
bool CheckSelection(const FolderSelection& selection, const wchar_t* prefix) {
    if (!selection.directory.empty()) return true;
    ShowPlainMessage(prefix + selection.caption.value_or(L"<nothing selected>"));
    return false;
}

bool IsZipName(const std::wstring& name) { return UpperAscii(ExtensionOf(name)) == L".ZIP"; }

// What the archiver is to unpack for this entry: a zip file itself, a uuencoded file
// through its temporary copy; nothing for any other file or a copy that failed.
std::optional<std::wstring> InputFor(const std::wstring& fullPath, const std::wstring& name, TempCopies& copies) {
    if (IsZipName(name)) return fullPath;
    if (!IsUuencodedFile(fullPath)) return std::nullopt;
    return MakeTempUueCopy(fullPath, copies);
}

class Run {
public:
    Run(RunHost& host, TempCopies& copies, const std::wstring& archiverPath, const LocalClock& clock)
        : host_(host), copies_(copies), archiverPath_(archiverPath), clock_(clock) {}

    void Over(const std::wstring& sourceDir) {
        WIN32_FIND_DATAW entry;
        const FindHandle find(::FindFirstFileW(JoinPath(sourceDir, L"*.*").c_str(), &entry));
        if (!find) return;
        do {
            // Covers "." and ".." and every subfolder: subfolders are never entered.
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            if (!HandleFile(sourceDir, entry.cFileName)) return;
        } while (::FindNextFileW(find.get(), &entry));
    }

private:
    // Answers false when the run has to end.
    bool HandleFile(const std::wstring& sourceDir, const std::wstring& name) {
        const std::optional<std::wstring> input = InputFor(JoinPath(sourceDir, name), name, copies_);
        if (!input) return true;
        host_.SetCaption(name);
        host_.ProcessPendingMessages();
        // The user may have picked another target meanwhile, one without a file-system
        // path among them: the run does not unpack into some other folder then.
        const FolderSelection target = host_.TargetSelection();
        if (!CheckSelection(target, L"Right Directory invalid: ")) return false;
        const std::wstring dir =
            host_.TargetsUnique() ? MakeUniqueTargetDir(target.directory, *input, clock_) : target.directory;
        RunArchiver(archiverPath_, *input, dir);
        return true;
    }

    RunHost& host_;
    TempCopies& copies_;
    const std::wstring& archiverPath_;
    const LocalClock& clock_;
};

}  // namespace

void ExtractionRun(RunHost& host, TempCopies& tempCopies, const std::wstring& archiverPath) {
    ExtractionRun(host, tempCopies, archiverPath, SystemLocalTime);
}

void ExtractionRun(RunHost& host, TempCopies& tempCopies, const std::wstring& archiverPath, const LocalClock& clock) {
    const FolderSelection source = host.SourceSelection();
    if (!CheckSelection(source, L"Left Directory invalid: ")) return;
    if (!CheckSelection(host.TargetSelection(), L"Right Directory invalid: ")) return;
    Run(host, tempCopies, archiverPath, clock).Over(source.directory);
}

void RunArchiver(const std::wstring& archiverPath, const std::wstring& inputPath, const std::wstring& targetDir) {
    LaunchProgramAndWait(archiverPath, targetDir, {L"-min", L"-e", L"-o", inputPath});
}

}  // namespace tolvane
