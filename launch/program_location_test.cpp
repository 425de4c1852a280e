// Runs under launch/tests/location-test.sh, in a Wine prefix with extra drives: two
// ordinary drives and a removable one between them, each a host folder, and a folder on
// the search path. The script names them in the environment.

#include "launch/program_location.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common/paths.h"
#include "launch/archiver_candidates.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

using testing::Utf8;
using testing::WriteBytes;

std::optional<std::wstring> EnvironmentValue(const wchar_t* name) {
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    value.resize(::GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

// Sets an environment variable for as long as it lives, then puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::wstring name, const std::wstring& value)
        : name_(std::move(name)), old_(EnvironmentValue(name_.c_str())) {
        ::SetEnvironmentVariableW(name_.c_str(), value.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() { ::SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }

private:
    std::wstring name_;
    std::optional<std::wstring> old_;
};

// Files and folders made for one test, removed again (files first, then folders, newest
// first) when it goes. Folders that were there already are left alone.
class Fixture {
public:
    Fixture() = default;
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    ~Fixture() {
        for (auto it = files_.rbegin(); it != files_.rend(); ++it) ::DeleteFileW(it->c_str());
        for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) ::RemoveDirectoryW(it->c_str());
    }

    void AddFile(const std::wstring& path) {
        MakeParents(path);
        if (::testing::Test::HasFatalFailure()) return;
        WriteBytes(path, "MZ");
        files_.push_back(path);
    }
    void AddFolder(const std::wstring& path) {
        MakeParents(path);
        if (::testing::Test::HasFatalFailure()) return;
        MakeFolder(path);
    }

private:
    void MakeParents(const std::wstring& path) {
        // Each backslash after the drive's root ends a parent folder.
        for (size_t end = path.find(L'\\', 3); end != std::wstring::npos; end = path.find(L'\\', end + 1))
            MakeFolder(path.substr(0, end));
    }
    void MakeFolder(const std::wstring& path) {
        if (::CreateDirectoryW(path.c_str(), nullptr))
            folders_.push_back(path);
        else
            ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << Utf8(path);
    }

    std::vector<std::wstring> files_;
    std::vector<std::wstring> folders_;
};

// Replaces every "{key}" in text by its value.
std::wstring Expand(std::wstring text, const std::vector<std::pair<std::wstring, std::wstring>>& values) {
    for (const auto& [key, value] : values) {
        const std::wstring marker = L"{" + key + L"}";
        for (size_t at = text.find(marker); at != std::wstring::npos; at = text.find(marker, at + value.size()))
            text.replace(at, marker.size(), value);
    }
    return text;
}

bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool PathListHas(const std::wstring& list, const std::wstring& folder) {
    size_t start = 0;
    for (;;) {
        const size_t end = list.find(L';', start);
        if (SameTextIgnoringCase(list.substr(start, end - start), folder)) return true;
        if (end == std::wstring::npos) return false;
        start = end + 1;
    }
}

// What the answer should be when nothing is found: left exactly as the caller had it.
const std::wstring kUntouched = L"left as it was";

class ProgramLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto plain = EnvironmentValue(L"TOLVANE_LOCATION_PLAIN_DRIVES");
        const auto removable = EnvironmentValue(L"TOLVANE_LOCATION_REMOVABLE_DRIVE");
        const auto search = EnvironmentValue(L"TOLVANE_LOCATION_SEARCH_DIR");
        ASSERT_TRUE(plain && plain->size() == 2 && removable && removable->size() == 1 && search)
            << "run through launch/tests/location-test.sh, which makes the drives";
        first_ = (*plain)[0];
        second_ = (*plain)[1];
        removable_ = (*removable)[0];
        searchDir_ = *search;
        // The drives and the search path must be what the rows rely on, or a row that
        // expects "not found" could pass for the wrong reason.
        ASSERT_LT(first_, removable_);
        ASSERT_LT(removable_, second_);
        EXPECT_EQ(::GetDriveTypeW(Drive(first_).c_str()), static_cast<UINT>(DRIVE_FIXED));
        EXPECT_EQ(::GetDriveTypeW(Drive(second_).c_str()), static_cast<UINT>(DRIVE_FIXED));
        EXPECT_EQ(::GetDriveTypeW(Drive(removable_).c_str()), static_cast<UINT>(DRIVE_REMOVABLE));
        ASSERT_TRUE(PathListHas(EnvironmentValue(L"PATH").value_or(L""), searchDir_));
        ASSERT_TRUE(DirExists(searchDir_));
    }

    static std::wstring Drive(wchar_t letter) { return std::wstring{letter, L':'}; }

    // A name no earlier test or run has used, so the search path never finds leftovers.
    static std::wstring UniqueToken() {
        static unsigned counter = 0;
        return L"tolvane-loc-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    }

    std::wstring Expand(const std::wstring& text, const std::wstring& token) const {
        return tolvane::Expand(text, {{L"u", token},
                                      {L"first", Drive(first_)},
                                      {L"second", Drive(second_)},
                                      {L"removable", Drive(removable_)},
                                      {L"search", searchDir_}});
    }

    std::vector<std::wstring> ExpandAll(const std::vector<std::wstring>& texts, const std::wstring& token) const {
        std::vector<std::wstring> expanded;
        for (const std::wstring& text : texts) expanded.push_back(Expand(text, token));
        return expanded;
    }

    wchar_t first_ = 0;
    wchar_t second_ = 0;
    wchar_t removable_ = 0;
    std::wstring searchDir_;
};

struct OrderCase {
    const char* name;
    std::vector<std::wstring> candidates;
    std::vector<std::wstring> files;
    std::vector<std::wstring> folders;
    bool useSearchPath;
    std::optional<std::wstring> expected;
};

// In the rows, {u} is a name unique to the row, {first}, {removable} and {second} are the
// test's drives in drive order ("M:" and so on), {search} the folder on the search path.
TEST_F(ProgramLocationTest, TriesSearchPathAndDrivesInOrder) {
    const std::vector<std::wstring> twoCandidates = {L"\\loc\\{u}-a.exe", L"\\loc\\{u}-b.exe"};
    const std::vector<OrderCase> cases = {
        {"the search path wins over a later candidate on C and the candidate itself on later drives",
         twoCandidates,
         {L"{search}\\{u}-a.exe", L"C:\\loc\\{u}-b.exe", L"{first}\\loc\\{u}-a.exe", L"{second}\\loc\\{u}-a.exe"},
         {},
         true,
         L"{search}\\{u}-a.exe"},
        {"the search path is asked before the candidate's own place on C",
         twoCandidates,
         {L"C:\\loc\\{u}-a.exe", L"{search}\\{u}-a.exe"},
         {},
         true,
         L"{search}\\{u}-a.exe"},
        {"a candidate on C wins over the search path's answer for a later candidate",
         twoCandidates,
         {L"C:\\loc\\{u}-a.exe", L"{search}\\{u}-b.exe"},
         {},
         true,
         L"C:\\loc\\{u}-a.exe"},
        {"an earlier drive wins over an earlier candidate on a later drive",
         twoCandidates,
         {L"{second}\\loc\\{u}-a.exe", L"{first}\\loc\\{u}-b.exe"},
         {},
         true,
         L"{first}\\loc\\{u}-b.exe"},
        {"within a drive the earlier candidate wins",
         twoCandidates,
         {L"{first}\\loc\\{u}-b.exe", L"{first}\\loc\\{u}-a.exe"},
         {},
         true,
         L"{first}\\loc\\{u}-a.exe"},
        {"a removable drive is not looked at", {L"\\loc\\{u}-a.exe"}, {L"{removable}\\loc\\{u}-a.exe"}, {}, true, {}},
        {"after a removable drive the next drive is tried",
         {L"\\loc\\{u}-a.exe"},
         {L"{removable}\\loc\\{u}-a.exe", L"{second}\\loc\\{u}-a.exe"},
         {},
         true,
         L"{second}\\loc\\{u}-a.exe"},
        {"a folder named as the candidate is not found", {L"\\loc\\{u}-a.exe"}, {}, {L"{first}\\loc\\{u}-a.exe"}, true, {}},
        {"a folder named as the candidate is passed over for a file on a later drive",
         {L"\\loc\\{u}-a.exe"},
         {L"{second}\\loc\\{u}-a.exe"},
         {L"{first}\\loc\\{u}-a.exe"},
         true,
         L"{second}\\loc\\{u}-a.exe"},
        {"a folder on the search path is not a program",
         {L"\\loc\\{u}-a.exe"},
         {L"{second}\\loc\\{u}-a.exe"},
         {L"{search}\\{u}-a.exe"},
         true,
         L"{second}\\loc\\{u}-a.exe"},
        {"without the search path a drive location is found",
         {L"\\loc\\{u}-a.exe"},
         {L"{search}\\{u}-a.exe", L"{second}\\loc\\{u}-a.exe"},
         {},
         false,
         L"{second}\\loc\\{u}-a.exe"},
        {"without the search path a file only there is not found",
         {L"\\loc\\{u}-a.exe"},
         {L"{search}\\{u}-a.exe"},
         {},
         false,
         {}},
        {"a bare name is found through the search path", {L"{u}-bare.exe"}, {L"{search}\\{u}-bare.exe"}, {}, true,
         L"{search}\\{u}-bare.exe"},
        {"a bare name names the file in a drive's current folder, its root by default",
         {L"{u}-bare.exe"},
         {L"{first}\\{u}-bare.exe"},
         {},
         true,
         L"{first}{u}-bare.exe"},
        {"a bare name is not looked for in a drive's subfolders",
         {L"{u}-bare.exe"},
         {L"{first}\\loc\\{u}-bare.exe"},
         {},
         true,
         {}},
        {"nothing anywhere", twoCandidates, {}, {}, true, {}},
    };
    for (const OrderCase& row : cases) {
        SCOPED_TRACE(row.name);
        const std::wstring token = UniqueToken();
        Fixture fixture;
        for (const std::wstring& file : ExpandAll(row.files, token)) ASSERT_NO_FATAL_FAILURE(fixture.AddFile(file));
        for (const std::wstring& folder : ExpandAll(row.folders, token))
            ASSERT_NO_FATAL_FAILURE(fixture.AddFolder(folder));

        std::wstring path = kUntouched;
        const bool found = FindFileOnDrives(ExpandAll(row.candidates, token), row.useSearchPath, path);

        EXPECT_EQ(found, row.expected.has_value());
        EXPECT_EQ(Utf8(path), Utf8(row.expected ? Expand(*row.expected, token) : kUntouched));
    }
}

TEST_F(ProgramLocationTest, EmptyCandidateListFindsNothing) {
    for (const bool useSearchPath : {true, false}) {
        SCOPED_TRACE(useSearchPath ? "with the search path" : "without the search path");
        std::wstring path = kUntouched;
        EXPECT_FALSE(FindFileOnDrives({}, useSearchPath, path));
        EXPECT_EQ(Utf8(path), Utf8(kUntouched));
    }
}

// Each drive's current folder is kept in the environment variable "=D:" (for drive D),
// which is what resolves "D:name". SetCurrentDirectoryW does not record it (Windows'
// command shell does; Wine's SetCurrentDirectoryW neither), so the test sets it directly.
TEST_F(ProgramLocationTest, BareNameNamesTheDrivesCurrentFolder) {
    const std::wstring token = UniqueToken();
    const std::wstring drive = Drive(first_);
    const std::wstring folder = drive + L"\\" + token;
    const std::wstring inFolder = token + L"-here.exe";
    const std::wstring inRoot = token + L"-root.exe";
    Fixture fixture;
    ASSERT_NO_FATAL_FAILURE(fixture.AddFile(folder + L"\\" + inFolder));
    ASSERT_NO_FATAL_FAILURE(fixture.AddFile(drive + L"\\" + inRoot));
    ScopedEnvironment current(L"=" + drive, folder);

    std::wstring path = kUntouched;
    ASSERT_TRUE(FindFileOnDrives(std::vector<std::wstring>{inFolder}, true, path));
    EXPECT_EQ(Utf8(path), Utf8(drive + inFolder));
    // The answer is relative to the drive: it names the file in the current folder.
    wchar_t full[MAX_PATH];
    ASSERT_NE(::GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr), 0u);
    EXPECT_EQ(Utf8(full), Utf8(folder + L"\\" + inFolder));

    path = kUntouched;
    EXPECT_FALSE(FindFileOnDrives(std::vector<std::wstring>{inRoot}, true, path));
    EXPECT_EQ(Utf8(path), Utf8(kUntouched));
}

// A search-path answer longer than MAX_PATH does not fit the first buffer; the search is
// asked again with the room it reports, so the caller still gets the full path.
TEST_F(ProgramLocationTest, LongSearchPathAnswerIsComplete) {
    const std::wstring token = UniqueToken();
    std::wstring folder = searchDir_ + L"\\" + token;
    for (wchar_t part = L'a'; folder.size() <= MAX_PATH; ++part) folder += L"\\" + std::wstring(60, part);
    const std::wstring name = token + L"-long.exe";
    const std::wstring file = folder + L"\\" + name;
    ASSERT_GT(file.size(), static_cast<size_t>(MAX_PATH));

    Fixture fixture;
    ASSERT_NO_FATAL_FAILURE(fixture.AddFile(file));
    ASSERT_TRUE(FileExists(file)) << "Wine takes long paths without the \\\\?\\ prefix";
    ScopedEnvironment searchPath(L"PATH", folder + L";" + EnvironmentValue(L"PATH").value_or(L""));

    std::wstring path = kUntouched;
    EXPECT_TRUE(FindFileOnDrives(std::vector<std::wstring>{L"\\loc\\" + name}, true, path));
    EXPECT_EQ(Utf8(path), Utf8(file));
}

// The start-up table: every shape of candidate, and the file names it searches for.
TEST_F(ProgramLocationTest, FindsTheArchiverFromTheStartupTable) {
    struct ArchiverCase {
        const char* name;
        std::vector<std::wstring> files;
        std::optional<std::wstring> expected;
    };
    const std::vector<ArchiverCase> cases = {
        {"nowhere", {}, {}},
        {"on the search path under the bare name", {L"{search}\\Winzip32.exe"}, L"{search}\\Winzip32.exe"},
        {"the older bare name on the search path", {L"{search}\\Winzip.exe"}, L"{search}\\Winzip.exe"},
        {"in Program Files", {L"{first}\\Program Files\\WinZip\\WINZIP32.EXE"},
         L"{first}\\Program Files\\WinZip\\WINZIP32.EXE"},
        {"in Win32App", {L"{second}\\Win32App\\Winzip\\Winzip32.exe"}, L"{second}\\Win32App\\Winzip\\Winzip32.exe"},
        {"in a drive's root under the older name, before a later drive's Program Files",
         {L"{first}\\Winzip.exe", L"{second}\\Program Files\\WinZip\\WINZIP32.EXE"},
         L"{first}Winzip.exe"},
        {"on a removable drive only", {L"{removable}\\Program Files\\WinZip\\WINZIP32.EXE"}, {}},
    };
    for (const ArchiverCase& row : cases) {
        SCOPED_TRACE(row.name);
        Fixture fixture;
        for (const std::wstring& file : ExpandAll(row.files, L"")) ASSERT_NO_FATAL_FAILURE(fixture.AddFile(file));

        std::wstring path = kUntouched;
        const bool found = FindFileOnDrives(ArchiverCandidates(), true, path);

        EXPECT_EQ(found, row.expected.has_value());
        const std::wstring expected = row.expected ? Expand(*row.expected, L"") : kUntouched;
        // Wine's file names are case-blind like Windows': the search for "WINZIP32.EXE"
        // may answer in either spelling.
        EXPECT_TRUE(SameTextIgnoringCase(path, expected)) << Utf8(path) << " vs " << Utf8(expected);
    }
}

}  // namespace
}  // namespace tolvane
