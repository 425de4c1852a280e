#include "launch/program_location.h"

#include <windows.h>

#include "common/paths.h"

namespace tolvane {
namespace {

// The first answer is asked for in a buffer of MAX_PATH characters. A longer one makes
// SearchPathW report the room it needs (terminating zero included) instead of a path;
// the search is then asked again with that room. The bound only guards against a path
// that keeps growing between the calls.
constexpr DWORD kFirstBufferSize = MAX_PATH;
constexpr int kSearchAttempts = 4;

bool IsRemovableDrive(wchar_t letter) {
    // Named by its letter and a colon, without the root's backslash, so the system looks
    // at the drive through the drive's current folder. Wine: a current folder that no
    // longer exists gives DRIVE_NO_ROOT_DIR, and the drive is then tried like any other.
    const wchar_t drive[] = {letter, L':', L'\0'};
    return ::GetDriveTypeW(drive) == DRIVE_REMOVABLE;
}

bool SearchPathTrial(const std::wstring& candidate, std::wstring& path) {
    std::optional<std::wstring> found = FindOnSearchPath(FileNameOf(candidate));
    if (!found) return false;
    path = std::move(*found);
    return true;
}

bool DriveTrial(wchar_t letter, const std::wstring& candidate, std::wstring& path) {
    if (IsRemovableDrive(letter)) return false;
    std::wstring onDrive{letter, L':'};
    onDrive += candidate;
    if (!FileExists(onDrive)) return false;
    path = std::move(onDrive);
    return true;
}

}  // namespace

std::optional<std::wstring> FindOnSearchPath(const std::wstring& fileName) {
    // An empty name is no file; SearchPathW would only fail on it.
    if (fileName.empty()) return std::nullopt;
    std::wstring buffer(kFirstBufferSize, L'\0');
    for (int attempt = 0; attempt < kSearchAttempts; ++attempt) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = ::SearchPathW(nullptr, fileName.c_str(), nullptr, size, buffer.data(), nullptr);
        if (length == 0) return std::nullopt;
        if (length < size) {
            buffer.resize(length);
            // The search also answers with a folder of that name; a folder is no program.
            if (!FileExists(buffer)) return std::nullopt;
            return buffer;
        }
        buffer.assign(length, L'\0');
    }
    return std::nullopt;
}

bool FindFileOnDrives(std::span<const std::wstring> candidates, bool useSearchPath, std::wstring& path) {
    // The search-path answer does not depend on the drive, so asking again per drive only
    // repeats what the first drive already found or missed; the order of trials is kept
    // as it is so that a file appearing during the search is found where it is met first.
    for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
        for (const std::wstring& candidate : candidates) {
            if (useSearchPath && SearchPathTrial(candidate, path)) return true;
            if (DriveTrial(letter, candidate, path)) return true;
        }
    }
    return false;
}

}  // namespace tolvane
