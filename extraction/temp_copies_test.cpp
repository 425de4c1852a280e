/*
 * Runs MakeTempUueCopy and TempCopies against real files, checking bytes, names, the list of
 * copies and what is left on disk. The fixture redirects TMP and TEMP into a folder of its own, so
 * a directory listing shows both the copies and any placeholder that stayed behind. Two kinds of
 * failure are kept apart: a copy that fails gives an empty result and one message, while an
 * unusable temporary folder raises AppError and shows none. The last two tests use TempCopies
 * alone, with paths they list themselves.
 */
#include "extraction/temp_copies.h"

#include <gtest/gtest.h>

#include "common/messages.h"
#include "common/paths.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Points the system's temporary folder at a fresh folder of the test.
class TempCopyTest : public ::testing::Test {
protected:
    TempDir dir_;
    // The order of these members matters: the folder must exist before the variables name it, and
    // copies_, declared last, is destroyed first, deleting its files before dir_ goes.
    const std::wstring tmp_ = dir_ / L"tmp";
    const bool made_ = (testing::MakeDir(tmp_), true);
    ScopedEnv tmpVar_{L"TMP", tmp_};
    ScopedEnv tempVar_{L"TEMP", tmp_};
    testing::MessageRecorder messages_;
    TempCopies copies_;
};

TEST_F(TempCopyTest, CopiesTheBytesToAFreshUueFileInTheTemporaryFolder) {
    // The explicit length of 17 keeps the bytes from the NUL on; without it the string would end
    // after the 13 bytes of the begin line.
    const std::string bytes = std::string("begin 644 a\r\n\0\x1a\n\xff", 17) + std::string(100000, 'M');
    const std::wstring source = dir_ / L"news.nws";
    testing::WriteBytes(source, bytes);

    const std::optional<std::wstring> first = MakeTempUueCopy(source, copies_);
    const std::optional<std::wstring> second = MakeTempUueCopy(source, copies_);

    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    for (const std::wstring& copy : {*first, *second}) {
        SCOPED_TRACE(testing::Utf8(copy));
        EXPECT_EQ(testing::ReadBytes(copy), bytes);
        EXPECT_TRUE(::CompareStringOrdinal(copy.c_str(), static_cast<int>(tmp_.size()), tmp_.c_str(), -1, TRUE) ==
                    CSTR_EQUAL);
        EXPECT_EQ(FileNameOf(copy).substr(0, 3), L"EXT");
        EXPECT_EQ(ExtensionOf(copy), L".uue");
    }
    EXPECT_EQ(copies_.paths(), (std::vector<std::wstring>{*first, *second}));
    // The empty files the system made to reserve the names are gone.
    EXPECT_EQ(testing::ListDir(tmp_), (std::vector<std::wstring>{FileNameOf(std::min(*first, *second)),
                                                                 FileNameOf(std::max(*first, *second))}));
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(TempCopyTest, NeverTakesANameThatIsAlreadyThere) {
    // The system picks its next name near the one it gave last; every ".uue" name of that
    // stretch is taken here, as files and as folders.
    wchar_t probe[MAX_PATH];
    ASSERT_TRUE(::GetTempFileNameW(tmp_.c_str(), L"EXT", 0, probe));
    // For example, "EXT1A2B.tmp" leaves "1A2B", which read as hex is 6699.
    const unsigned start = std::stoul(RemoveExtension(FileNameOf(probe)).substr(3), nullptr, 16);
    ::DeleteFileW(probe);
    std::vector<std::wstring> taken;
    // The mask wraps the numbers as four hex digits do: after FFFF comes 0.
    for (unsigned n = start; n < start + 300; ++n) {
        wchar_t name[16];
        std::swprintf(name, std::size(name), L"EXT%X.uue", n & 0xffff);
        taken.push_back(JoinPath(tmp_, name));
        // The size is taken after the push, so even indexes become files and odd ones folders; the
        // content check below relies on this by stepping two at a time.
        if (taken.size() % 2 == 0)
            testing::MakeDir(taken.back());
        else
            testing::WriteBytes(taken.back(), "someone else's");
    }
    const std::wstring source = dir_ / L"a.nws";
    testing::WriteBytes(source, "begin 644 a\r\n");

    const std::optional<std::wstring> copy = MakeTempUueCopy(source, copies_);

    ASSERT_TRUE(copy);
    EXPECT_EQ(testing::ReadBytes(*copy), "begin 644 a\r\n");
    for (size_t i = 0; i < taken.size(); i += 2) EXPECT_EQ(testing::ReadBytes(taken[i]), "someone else's");
    EXPECT_EQ(testing::ListDir(tmp_).size(), taken.size() + 1);  // no reserved names left behind
}

TEST_F(TempCopyTest, AFailedCopyIsReportedAndNotListed) {
    const std::wstring source = dir_ / L"vanished.nws";

    EXPECT_FALSE(MakeTempUueCopy(source, copies_));

    EXPECT_TRUE(copies_.paths().empty());
    // The placeholder is already deleted when CopyFileW runs, so a failed copy leaves the folder
    // empty.
    EXPECT_TRUE(testing::ListDir(tmp_).empty());
    ASSERT_EQ(messages_.messages().size(), 1u);
    EXPECT_EQ(messages_.messages()[0].kind, MessageKind::Plain);
    // Searching back from position 0 makes this a starts-with test; the system's error text that
    // follows is left open.
    EXPECT_EQ(messages_.texts()[0].rfind(L"Could not make a temporary copy of " + source + L": ", 0), 0u)
        << testing::Utf8(messages_.texts()[0]);
}

TEST_F(TempCopyTest, TemporaryFolderThatCannotBeUsedRaisesAnError) {
    const std::wstring source = dir_ / L"a.nws";
    testing::WriteBytes(source, "begin 644 a\r\n");
    // One copy is listed first, so that the checks below can tell an untouched list from an
    // emptied one.
    ASSERT_TRUE(MakeTempUueCopy(source, copies_));
    const std::vector<std::wstring> before = copies_.paths();

    // Longer than the system's temporary names allow, still within what it reports.
    std::wstring longFolder = dir_.path();
    // Grows the path to at least MAX_PATH - 8 = 252 characters, past the 246 that TempFolder
    // accepts. With 100 characters to go, a level takes 40 letters and a separator; with 30 to go,
    // 29 and a separator.
    while (longFolder.size() < MAX_PATH - 8) {
        const size_t room = MAX_PATH - 8 - longFolder.size();
        longFolder = JoinPath(longFolder, std::wstring(room > 41 ? 40 : std::max<size_t>(room - 1, 1), L'l'));
        testing::MakeDir(longFolder);
    }
    // GetTempPathW does not check that the folder exists, so the missing one fails only at
    // GetTempFileNameW, which ends the search at its first attempt. The long one is refused before
    // any name is asked for.
    struct Case {
        const char* what;
        std::wstring folder;
        std::wstring messageStart;
    } cases[] = {
        {"missing folder", dir_ / L"missing", L"No more room for temp files"},
        {"path too long", longFolder, L"The temporary folder's path is too long for temporary files: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv tmp(L"TMP", c.folder);
        ScopedEnv temp(L"TEMP", c.folder);
        try {
            MakeTempUueCopy(source, copies_);
            ADD_FAILURE() << "no error raised";
        } catch (const AppError& error) {
            EXPECT_EQ(error.message().rfind(c.messageStart, 0), 0u) << testing::Utf8(error.message());
        }
        EXPECT_EQ(copies_.paths(), before);
    }
    EXPECT_TRUE(testing::ListDir(longFolder).empty());
    EXPECT_TRUE(messages_.messages().empty());
}

TEST(TempCopies, DeleteAllGoesOnPastFailuresAndEmptiesTheList) {
    TempDir dir;
    const std::wstring kept = dir / L"read-only.uue";
    testing::WriteBytes(kept, "x");
    ::SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_READONLY);
    TempCopies copies;
    // This path and the read-only one cannot be deleted; each has a deletable file after it, which
    // shows that the loop carries on.
    copies.Add(dir / L"never made.uue");
    copies.Add(dir / L"one.uue");
    copies.Add(kept);
    copies.Add(dir / L"two.uue");
    testing::WriteBytes(dir / L"one.uue", "1");
    testing::WriteBytes(dir / L"two.uue", "2");
    testing::WriteBytes(dir / L"not listed.uue", "3");

    copies.DeleteAll();

    // The read-only file is dropped from the list though it is still on disk, so a later DeleteAll
    // would not try it again.
    EXPECT_TRUE(copies.paths().empty());
    EXPECT_EQ(testing::ListDir(dir.path()), (std::vector<std::wstring>{L"not listed.uue", L"read-only.uue"}));
    ::SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(TempCopies, GoingAwayDeletesTheCopies) {
    TempDir dir;
    {
        // The inner scope runs the destructor before the folder is listed.
        TempCopies copies;
        copies.Add(dir / L"a.uue");
        testing::WriteBytes(dir / L"a.uue", "a");
    }
    EXPECT_TRUE(testing::ListDir(dir.path()).empty());
}

}  // namespace
}  // namespace tolvane
