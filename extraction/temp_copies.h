#pragma once
// Temporary ".uue" copies of uuencoded files. The archiver recognises a uuencoded input by
// its extension, so each such file is handed over as a fresh copy in the temporary folder.
// The copies stay until the main window goes.

#include <optional>
#include <string>
#include <vector>

namespace tolvane {

// The copies made since the main window was created, in the order they were made.
class TempCopies {
public:
    TempCopies() = default;
    TempCopies(const TempCopies&) = delete;
    TempCopies& operator=(const TempCopies&) = delete;
    ~TempCopies() { DeleteAll(); }

    void Add(std::wstring path) { paths_.push_back(std::move(path)); }
    const std::vector<std::wstring>& paths() const { return paths_; }

    // Deletes each listed file in list order, going on past failures, and empties the list.
    void DeleteAll();

private:
    std::vector<std::wstring> paths_;
};

// Copies sourcePath to a fresh "EXT*.uue" file in the temporary folder, lists the copy and
// gives back its path. A copy that fails is reported in a plain message box naming the
// file; nothing is listed and nothing is given back. Raises AppError when the temporary
// folder is unknown or its path too long, and "No more room for temp files" when the
// system gives no fresh name.
std::optional<std::wstring> MakeTempUueCopy(const std::wstring& sourcePath, TempCopies& copies);

}  // namespace tolvane
