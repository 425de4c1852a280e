/*
 * Pins down the text rules for splitting, changing and joining Windows paths, then checks the
 * existence helpers against a real temporary folder. The name tests work on strings alone, so the
 * paths in them need not exist.
 */
#include "common/paths.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace tolvane {
namespace {

// In every row of the table below, withoutExtension followed by extension gives path back, dot
// included.
struct NameCase {
    const wchar_t* path;
    const wchar_t* fileName;
    const wchar_t* extension;
    const wchar_t* withoutExtension;
};

TEST(FileNameRules, NameAndExtensionFollowTheLastBackslashOrColon) {
    const NameCase cases[] = {
        {L"C:\\news\\a.nws", L"a.nws", L".nws", L"C:\\news\\a"},
        {L"C:\\news\\a.zip.bak", L"a.zip.bak", L".bak", L"C:\\news\\a.zip"},
        {L"C:\\news.d\\readme", L"readme", L"", L"C:\\news.d\\readme"},  // a dot in a folder is not an extension
        {L"C:photo.ZIP", L"photo.ZIP", L".ZIP", L"C:photo"},           // a colon ends the folder part too
        {L"C:\\x\\.hidden", L".hidden", L".hidden", L"C:\\x\\"},
        {L"C:\\x\\name.", L"name.", L".", L"C:\\x\\name"},
        {L"plain", L"plain", L"", L"plain"},
        {L"C:\\", L"", L"", L"C:\\"},
    };
    for (const NameCase& c : cases) {
        // Names the path in a failure, since all rows share the same three checks.
        SCOPED_TRACE(testing::Utf8(c.path));
        EXPECT_EQ(FileNameOf(c.path), c.fileName);
        EXPECT_EQ(ExtensionOf(c.path), c.extension);
        EXPECT_EQ(RemoveExtension(c.path), c.withoutExtension);
    }
}

TEST(FileNameRules, ChangeExtensionReplacesOrAppends) {
    EXPECT_EQ(ChangeExtension(L"C:\\t\\EXT1A2.tmp", L".uue"), L"C:\\t\\EXT1A2.uue");
    // The dot in "t.d" belongs to a folder, so nothing is replaced and ".uue" is put at the end.
    EXPECT_EQ(ChangeExtension(L"C:\\t.d\\EXT1A2", L".uue"), L"C:\\t.d\\EXT1A2.uue");
}

TEST(FileNameRules, UpperAsciiTouchesOnlyAsciiLetters) {
    EXPECT_EQ(UpperAscii(L".zIp"), L".ZIP");
    // The accented letters stay as they are, while the plain t and z between them change.
    EXPECT_EQ(UpperAscii(L"\u00e9t\u00e9-1.z"), L"\u00e9T\u00e9-1.Z");
}

TEST(FileNameRules, JoinAlwaysAddsABackslash) {
    EXPECT_EQ(JoinPath(L"C:\\src", L"a.zip"), L"C:\\src\\a.zip");
    // The folder's own trailing backslash is not looked at, so a drive root ends up with two.
    EXPECT_EQ(JoinPath(L"C:\\", L"a.zip"), L"C:\\\\a.zip");
}

TEST(Existence, FilesAndFoldersAreToldApart) {
    testing::TempDir dir;
    testing::WriteBytes(dir / L"file.txt", "x");
    testing::MakeDir(dir / L"folder");
    EXPECT_TRUE(FileOrDirExists(dir / L"file.txt"));
    EXPECT_TRUE(FileOrDirExists(dir / L"folder"));
    EXPECT_FALSE(FileOrDirExists(dir / L"missing"));
    EXPECT_TRUE(FileExists(dir / L"file.txt"));
    EXPECT_FALSE(FileExists(dir / L"folder"));
    EXPECT_TRUE(DirExists(dir / L"folder"));
    EXPECT_FALSE(DirExists(dir / L"file.txt"));
    // The doubled backslash of a joined drive-root path is read as one.
    EXPECT_TRUE(DirExists(JoinPath(L"C:\\", L"windows")));
}

}  // namespace
}  // namespace tolvane
