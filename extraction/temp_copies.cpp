#include "extraction/temp_copies.h"

#include <windows.h>

#include "common/messages.h"
#include "common/paths.h"
#include "common/win_error.h"

namespace tolvane {
namespace {

// GetTempFileNameW wants room for its "EXTxxxx.tmp" after the folder within MAX_PATH.
constexpr size_t kLongestTempFolder = MAX_PATH - 14;

// The system numbers its names with four hex digits, so it has no more than this many.
constexpr int kMaxNameAttempts = 0x10000;

std::wstring TempFolder() {
    std::wstring folder(MAX_PATH + 1, L'\0');
    // A longer path makes the call report the room it needs; the variables it reads can
    // change between two calls, so a few rounds are allowed.
    for (int round = 0; round < 4; ++round) {
        const DWORD length = ::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
        if (length == 0) throw AppError(L"Cannot get the temporary folder: " + SystemErrorText(::GetLastError()));
        if (length < folder.size()) {
            folder.resize(length);
            if (folder.size() > kLongestTempFolder)
                throw AppError(L"The temporary folder's path is too long for temporary files: " + folder);
            return folder;
        }
        folder.assign(length, L'\0');
    }
    throw AppError(L"Cannot get the temporary folder");
}

// The empty files the system creates for names that cannot be used. They are kept until
// a usable name is found, so that the system cannot offer the same name again, and are
// all deleted then.
class Placeholders {
public:
    Placeholders() = default;
    Placeholders(const Placeholders&) = delete;
    Placeholders& operator=(const Placeholders&) = delete;
    ~Placeholders() {
        for (const std::wstring& path : paths_) ::DeleteFileW(path.c_str());
    }
    void Add(std::wstring path) { paths_.push_back(std::move(path)); }

private:
    std::vector<std::wstring> paths_;
};

// A ".uue" path in the temporary folder at which nothing exists.
std::wstring FreshUuePath() {
    const std::wstring folder = TempFolder();
    Placeholders placeholders;
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        wchar_t created[MAX_PATH];
        if (!::GetTempFileNameW(folder.c_str(), L"EXT", 0, created)) break;
        placeholders.Add(created);
        const std::wstring candidate = ChangeExtension(created, L".uue");
        // A folder of that name is as much in the way as a file.
        if (!FileOrDirExists(candidate)) return candidate;
    }
    throw AppError(L"No more room for temp files");
}

}  // namespace

void TempCopies::DeleteAll() {
    for (const std::wstring& path : paths_) ::DeleteFileW(path.c_str());
    paths_.clear();
}

std::optional<std::wstring> MakeTempUueCopy(const std::wstring& sourcePath, TempCopies& copies) {
    std::wstring copy = FreshUuePath();
    if (!::CopyFileW(sourcePath.c_str(), copy.c_str(), TRUE)) {
        const DWORD error = ::GetLastError();
        ShowPlainMessage(L"Could not make a temporary copy of " + sourcePath + L": " + SystemErrorText(error) +
                         L" The file is skipped.");
        return std::nullopt;
    }
    copies.Add(copy);
    return copy;
}

}  // namespace tolvane
