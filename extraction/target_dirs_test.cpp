#include "extraction/target_dirs.h"

#include <gtest/gtest.h>
#include <oleauto.h>

#include <cmath>

#include "common/messages.h"
#include "common/paths.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

using testing::TempDir;

SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0, WORD ms = 0) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    t.wMilliseconds = ms;
    return t;
}

// The system's own day count since 30 December 1899 (OLE automation dates), rounded
// to nearest with ties to even by the default floating-point rounding mode.
wchar_t OraclePrefixChar(const SYSTEMTIME& t) {
    double days = 0;
    EXPECT_TRUE(::SystemTimeToVariantTime(const_cast<SYSTEMTIME*>(&t), &days));
    const long long whole = std::llrint(days);
    return static_cast<wchar_t>(48 + whole % 78);
}

std::string Describe(const SYSTEMTIME& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds);
    return text;
}

TEST(UniquePrefixChar, AgreesWithTheSystemsDayCount) {
    const SYSTEMTIME cases[] = {
        Time(1899, 12, 30),                  // day 0
        Time(1899, 12, 31, 11, 59, 59),      // just before a tie
        Time(1900, 1, 1, 12, 0, 0),          // tie on an even day
        Time(1900, 1, 2, 12, 0, 0),          // tie on an odd day
        Time(1900, 3, 1),                    // after the year 1900, no leap day
        Time(1970, 1, 1, 23, 59, 59),
        Time(2000, 2, 29, 6, 30, 0),         // leap day of a century year
        Time(2000, 1, 1, 12, 0, 1),          // just past a tie
        Time(2023, 12, 31, 18, 0, 0),
        Time(2024, 2, 29, 12, 0, 0),
        Time(2024, 6, 15, 0, 0, 0),
        Time(2038, 1, 19, 3, 14, 8),
        Time(2100, 3, 1, 12, 0, 0),
        Time(9999, 12, 31, 23, 59, 59),
    };
    for (const SYSTEMTIME& t : cases) {
        SCOPED_TRACE(Describe(t));
        EXPECT_EQ(UniquePrefixChar(t), OraclePrefixChar(t));
    }
}

TEST(UniquePrefixChar, TurnsOverAtNoonWithTiesToEven) {
    // 2000-01-01 is day 36526 (36526 % 78 == 22, "F"); 2000-01-02 is day 36527 ("G").
    struct Case {
        SYSTEMTIME time;
        wchar_t expected;
    } cases[] = {
        {Time(2000, 1, 1, 0, 0, 0), L'F'},
        {Time(2000, 1, 1, 11, 59, 59, 999), L'F'},
        {Time(2000, 1, 1, 12, 0, 0, 0), L'F'},   // 36526.5 goes to the even 36526
        {Time(2000, 1, 1, 12, 0, 0, 1), L'G'},
        {Time(2000, 1, 2, 11, 59, 59, 999), L'G'},
        {Time(2000, 1, 2, 12, 0, 0, 0), L'H'},   // 36527.5 goes to the even 36528
        {Time(1899, 12, 30, 0, 0, 0), L'0'},
        {Time(1900, 3, 17, 0, 0, 0), L'}'},      // day 77, the last of the range
        {Time(1900, 3, 18, 0, 0, 0), L'0'},      // day 78 starts it again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.time));
        EXPECT_EQ(UniquePrefixChar(c.time), c.expected);
    }
}

LocalClock FixedClock(const SYSTEMTIME& t) {
    return [t] { return t; };
}

TEST(MakeUniqueTargetDir, NamesTheFolderAfterTheInputWithoutItsExtension) {
    TempDir target;
    struct Case {
        std::wstring input;
        std::wstring expected;
    } cases[] = {
        {L"C:\\news\\photos.zip", L"photos"},
        {L"C:\\news\\archive.tar.zip", L"archive.tar"},
        {L"C:\\news\\no extension", L"no extension"},
        {L"C:\\temp\\EXT1A2B.uue", L"EXT1A2B"},
        {L"D:name.zip", L"name"},  // the file name follows a colon too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Utf8(c.input));
        const std::wstring made = MakeUniqueTargetDir(target.path(), c.input);
        EXPECT_EQ(made, target / c.expected);
        EXPECT_TRUE(DirExists(made));
    }
}

TEST(MakeUniqueTargetDir, PutsTheDaysPrefixInFrontWhileTheNameIsTaken) {
    TempDir target;
    const SYSTEMTIME day = Time(2000, 1, 1, 9, 0, 0);  // "F"
    const LocalClock clock = FixedClock(day);
    EXPECT_EQ(MakeUniqueTargetDir(target.path(), L"x\\photos.zip", clock), target / L"photos");
    EXPECT_EQ(MakeUniqueTargetDir(target.path(), L"x\\photos.zip", clock), target / L"Fphotos");
    EXPECT_EQ(MakeUniqueTargetDir(target.path(), L"x\\photos.zip", clock), target / L"FFphotos");
    // A file of the name is in the way as well.
    testing::WriteBytes(target / L"album", "");
    EXPECT_EQ(MakeUniqueTargetDir(target.path(), L"x\\album.zip", clock), target / L"Falbum");
    EXPECT_EQ(testing::ListDir(target.path()),
              (std::vector<std::wstring>{L"FFphotos", L"Falbum", L"Fphotos", L"album", L"photos"}));
}

// A day count whose prefix character is c.
SYSTEMTIME DayWithPrefix(wchar_t c) {
    const int wanted = c - 48;
    const int base = 45000;  // 2023-03-15
    const int day = base + ((wanted - base % 78) % 78 + 78) % 78;
    SYSTEMTIME t{};
    EXPECT_TRUE(::VariantTimeToSystemTime(day, &t));
    return t;
}

TEST(MakeUniqueTargetDir, EndsWithAnErrorNamingTheFolderWhenNoCandidateCanBeMade) {
    // Days whose prefix the file system refuses in names; a backslash makes every
    // candidate the taken folder again. (A colon is refused too, but Wine takes it.)
    for (wchar_t prefix : {L'<', L'>', L'?', L'|', L'\\'}) {
        SCOPED_TRACE(testing::Utf8(std::wstring(1, prefix)));
        TempDir target;
        testing::MakeDir(target / L"photos");
        const SYSTEMTIME day = DayWithPrefix(prefix);
        ASSERT_EQ(UniquePrefixChar(day), prefix);
        try {
            MakeUniqueTargetDir(target.path(), L"x\\photos.zip", FixedClock(day));
            ADD_FAILURE() << "no error raised";
        } catch (const AppError& error) {
            EXPECT_EQ(error.message().rfind(L"Cannot create a subfolder for photos.zip in " + target.path() + L": ", 0),
                      0u)
                << testing::Utf8(error.message());
        }
        EXPECT_EQ(testing::ListDir(target.path()), std::vector<std::wstring>{L"photos"});
    }
}

TEST(MakeUniqueTargetDir, EndsWithAnErrorWhenTheTargetIsMissing) {
    TempDir dir;
    const std::wstring target = dir / L"gone";
    EXPECT_THROW(MakeUniqueTargetDir(target, L"x\\photos.zip"), AppError);
    EXPECT_FALSE(FileOrDirExists(target));
}

}  // namespace
}  // namespace tolvane
