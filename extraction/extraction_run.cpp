#include "extraction/extraction_run.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>

#include "common/handles.h"
#include "common/input_origin.h"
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

// "." and ".." are no entries of the folder; everything else the find gives is one,
// subfolders included (the walk visits and skips them).
bool IsEntry(const wchar_t* name) { return std::wcscmp(name, L".") != 0 && std::wcscmp(name, L"..") != 0; }

// The number of entries directly inside folder. Zero when the folder cannot be listed.
// Neither listing asks for short names: Wine makes one up for every long name it lists.
FindHandle FindEntries(const std::wstring& folder, WIN32_FIND_DATAW& entry) {
    return FindHandle(::FindFirstFileExW(JoinPath(folder, L"*.*").c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
}

size_t CountEntries(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    const FindHandle find = FindEntries(folder, entry);
    if (!find) return 0;
    size_t count = 0;
    do {
        if (IsEntry(entry.cFileName)) ++count;
    } while (::FindNextFileW(find.get(), &entry));
    return count;
}

// The walk's progress as the host shows it: exact before each archiver start and at the
// end, and in between only when it has moved by a hundredth, so thousands of skipped
// files cost about a hundred reports. Cleared when the walk ends, by an error too.
class WalkProgress {
public:
    WalkProgress(RunProgress& progress, size_t total) : progress_(progress), total_(total) { Show(); }
    WalkProgress(const WalkProgress&) = delete;
    WalkProgress& operator=(const WalkProgress&) = delete;
    ~WalkProgress() { progress_.ClearProgress(); }

    // Shown even when unchanged: a nested run started while messages were pending has
    // cleared it meanwhile.
    void BeforeArchiver() { Show(); }
    void StartFailed() {
        progress_.ShowStartFailure();
        stale_ = true;
    }
    void EntryDone() {
        ++done_;
        // An entry made after the count (an archiver unpacking into the source folder).
        if (done_ > total_) total_ = done_;
        if (stale_ || Step(done_) != Step(shownDone_) || done_ == total_) Show();
    }
    // Entries removed after the count are never visited: the walk's end is the bar's end.
    void End() {
        if (total_ == done_) return;
        total_ = done_;
        Show();
    }

private:
    static constexpr size_t kSteps = 100;

    size_t Step(size_t done) const { return done * kSteps / total_; }

    void Show() {
        if (total_ == 0) return;
        progress_.ShowProgress(done_, total_);
        shownDone_ = done_;
        stale_ = false;
    }

    RunProgress& progress_;
    size_t total_;
    size_t done_ = 0;
    size_t shownDone_ = 0;
    bool stale_ = false;  // what was shown last is not the progress (a start failure is)
};

// What the archiver is to unpack for an entry.
struct ArchiverInput {
    std::wstring path;
    std::wstring original;  // the file a temporary copy was made from; empty for the file itself
};

// A zip file itself, a uuencoded file through its temporary copy; nothing for any other
// file or a copy that failed.
std::optional<ArchiverInput> InputFor(const std::wstring& fullPath, const WIN32_FIND_DATAW& entry, TempCopies& copies) {
    if (IsZipName(entry.cFileName)) return ArchiverInput{fullPath, {}};
    const std::uint64_t size = (std::uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
    if (!IsUuencodedFile(fullPath, size)) return std::nullopt;
    std::optional<std::wstring> copy = MakeTempUueCopy(fullPath, copies);
    if (!copy) return std::nullopt;
    return ArchiverInput{std::move(*copy), fullPath};
}

class Run {
public:
    Run(RunHost& host, TempCopies& copies, const std::wstring& archiverPath, const LocalClock& clock)
        : host_(host), copies_(copies), archiverPath_(archiverPath), clock_(clock) {}

    void Over(const std::wstring& sourceDir) {
        WIN32_FIND_DATAW entry;
        const FindHandle find = FindEntries(sourceDir, entry);
        if (!find) return;
        WalkProgress progress(host_.Progress(), CountEntries(sourceDir));
        do {
            if (!IsEntry(entry.cFileName)) continue;
            // Subfolders are never entered.
            const bool goOn = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || HandleFile(sourceDir, entry, progress);
            if (!goOn) return;
            progress.EntryDone();
        } while (::FindNextFileW(find.get(), &entry));
        progress.End();
    }

private:
    // Answers false when the run has to end.
    bool HandleFile(const std::wstring& sourceDir, const WIN32_FIND_DATAW& entry, WalkProgress& progress) {
        const std::optional<ArchiverInput> input = InputFor(JoinPath(sourceDir, entry.cFileName), entry, copies_);
        if (!input) return true;
        host_.SetCaption(entry.cFileName);
        host_.ProcessPendingMessages();
        // The user may have picked another target meanwhile, one without a file-system
        // path among them: the run does not unpack into some other folder then.
        const FolderSelection target = host_.TargetSelection();
        if (!CheckSelection(target, L"Right Directory invalid: ")) return false;
        const std::wstring dir =
            host_.TargetsUnique() ? MakeUniqueTargetDir(target.directory, input->path, clock_) : target.directory;
        progress.BeforeArchiver();
        RunArchiver(archiverPath_, input->path, dir, [&progress] { progress.StartFailed(); }, input->original);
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

void RunArchiver(const std::wstring& archiverPath, const std::wstring& inputPath, const std::wstring& targetDir,
                 const BeforeStartFailureMessage& beforeFailureMessage, const std::wstring& originalPath) {
    ExtraEnvironment origin;
    if (!originalPath.empty()) origin = {{kInputCopyVariable, inputPath}, {kInputOriginalVariable, originalPath}};
    LaunchProgramAndWait(archiverPath, targetDir, {L"-min", L"-e", L"-o", inputPath}, beforeFailureMessage, origin);
}

}  // namespace tolvane
