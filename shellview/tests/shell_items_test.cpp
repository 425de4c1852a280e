/*
 * Checks the helpers for shell item ID lists against the live shell, with real folders made under
 * a temporary one. Paths are parsed into ID lists from the desktop folder and then turned back
 * into paths, shortened, compared or bound to a folder whose children are listed. The fixture
 * holds the COM initialisation, the desktop folder and the temporary folder that the tests share.
 * ID lists are held by owning pointers, and tables of cases only borrow them.
 */
#include "shellview/shell_items.h"

#include <gtest/gtest.h>

#include "common/paths.h"
#include "tests/support/test_support.h"

namespace tolvane::shellview {
namespace {

using tolvane::testing::TempDir;
using tolvane::testing::Utf8;

class ShellItemsTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so COM is ready before the desktop
    // folder is fetched and stays so until it is released.
    ComInit com_;
    ComPtr<IShellFolder> desktop_ = DesktopFolder();
    TempDir temp_;
};

TEST_F(ShellItemsTest, PathsSurviveTheShellsParse) {
    tolvane::testing::MakeDir(temp_ / L"outer");
    tolvane::testing::MakeDir(temp_ / L"outer\\inner folder");
    const std::wstring paths[] = {
        L"C:\\",                            // a drive's root keeps its backslash
        temp_.path(),                       // an ordinary folder
        temp_ / L"outer\\inner folder",     // nested, with a space
    };
    for (const std::wstring& path : paths) {
        SCOPED_TRACE(Utf8(path));
        const UniquePidl pidl = ParsePath(desktop_.get(), path);
        ASSERT_TRUE(pidl);
        // An exact comparison: a changed letter case, or a backslash added or lost at the end,
        // would fail it.
        EXPECT_EQ(PathOfPidl(pidl.get()), path);
    }
}

TEST_F(ShellItemsTest, PrefixesNameTheAncestors) {
    tolvane::testing::MakeDir(temp_ / L"a");
    tolvane::testing::MakeDir(temp_ / L"a\\b");
    const UniquePidl pidl = ParsePath(desktop_.get(), temp_ / L"a\\b");
    ASSERT_TRUE(pidl);
    // The number of IDs counted from the desktop. The loop takes off up to two, so at least three
    // keeps the unsigned subtraction from wrapping and leaves one ID in the shortest prefix.
    const size_t depth = PidlLength(pidl.get());
    ASSERT_GE(depth, 3u);
    // Dropping the last ID names the parent folder, each time.
    const std::wstring ancestors[] = {temp_ / L"a\\b", temp_ / L"a", temp_.path()};
    for (size_t up = 0; up < std::size(ancestors); ++up) {
        SCOPED_TRACE(Utf8(ancestors[up]));
        // With a depth of 6 the prefixes have 6, 5 and 4 IDs, and name b, a and the temporary
        // folder in turn.
        const UniquePidl prefix = PidlPrefix(pidl.get(), depth - up);
        EXPECT_EQ(PidlLength(prefix.get()), depth - up);
        EXPECT_EQ(PathOfPidl(prefix.get()), ancestors[up]);
        // The path alone could match by text, so the shell is also asked whether prefix and
        // freshly parsed item are the same. The parsed list is a temporary that lives until the
        // end of this statement.
        EXPECT_TRUE(SameItem(desktop_.get(), prefix.get(), ParsePath(desktop_.get(), ancestors[up]).get()));
    }
    // A prefix of no IDs is the empty list, which stands for the desktop itself.
    EXPECT_EQ(PidlLength(PidlPrefix(pidl.get(), 0).get()), 0u);
}

TEST_F(ShellItemsTest, SameItemTellsItemsApart) {
    tolvane::testing::MakeDir(temp_ / L"one");
    tolvane::testing::MakeDir(temp_ / L"two");
    const UniquePidl one = ParsePath(desktop_.get(), temp_ / L"one");
    // The folder on disk is called "one"; parsing it in capitals must still lead to the same item.
    const UniquePidl oneAgain = ParsePath(desktop_.get(), temp_ / L"ONE");
    const UniquePidl two = ParsePath(desktop_.get(), temp_ / L"two");
    const UniquePidl parent = ParsePath(desktop_.get(), temp_.path());
    const UniquePidl desktop = DesktopPidl();
    // The pointers are borrowed from the owners above, which outlive the table.
    struct Case {
        const char* what;
        LPCITEMIDLIST a;
        LPCITEMIDLIST b;
        bool same;
    } cases[] = {
        {"parsed twice, other case", one.get(), oneAgain.get(), true},
        {"siblings", one.get(), two.get(), false},
        {"parent and child", parent.get(), one.get(), false},
        {"desktop and desktop", desktop.get(), desktop.get(), true},
        {"desktop and a folder", desktop.get(), one.get(), false},
        {"nothing and nothing", nullptr, nullptr, true},
        {"nothing and a folder", nullptr, one.get(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SameItem(desktop_.get(), c.a, c.b), c.same);
        // Asked both ways round, since the answer must not depend on which side is null or is the
        // parent.
        EXPECT_EQ(SameItem(desktop_.get(), c.b, c.a), c.same);
    }
}

TEST_F(ShellItemsTest, MissingPathsDoNotParse) {
    EXPECT_FALSE(ParsePath(desktop_.get(), temp_ / L"not here"));
    EXPECT_FALSE(ParsePath(desktop_.get(), L""));
}

TEST_F(ShellItemsTest, VirtualFoldersHaveNoPath) {
    for (int folder : {CSIDL_DRIVES, CSIDL_CONTROLS}) {
        SCOPED_TRACE(folder);
        LPITEMIDLIST raw = nullptr;
        ASSERT_EQ(::SHGetSpecialFolderLocation(nullptr, folder, &raw), S_OK);
        // Takes ownership at once, so the list is freed at the end of each round even if the check
        // below fails.
        const UniquePidl pidl(raw);
        EXPECT_EQ(PathOfPidl(pidl.get()), L"");
    }
}

TEST_F(ShellItemsTest, ChildrenComeInTheShellsOrderWithAttributes) {
    // Made out of alphabetical order, so the sorted result cannot come from the order of creation.
    tolvane::testing::WriteBytes(temp_ / L"charlie", "c");
    tolvane::testing::WriteBytes(temp_ / L"alpha", "a");
    tolvane::testing::MakeDir(temp_ / L"bravo");
    tolvane::testing::WriteBytes(temp_ / L"delta", "d");
    ::SetFileAttributesW((temp_ / L"delta").c_str(), FILE_ATTRIBUTE_HIDDEN);
    const UniquePidl pidl = ParsePath(desktop_.get(), temp_.path());
    const ComPtr<IShellFolder> folder = BindFolder(desktop_.get(), pidl.get());
    ASSERT_TRUE(folder);

    struct Expected {
        const wchar_t* name;
        bool isFolder;
    };
    struct Case {
        const char* what;
        // Folders, files and hidden items are asked for separately, so each case shows what one
        // choice of flags lets through.
        SHCONTF flags;
        std::vector<Expected> children;
    } cases[] = {
        {"folders", SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN, {{L"bravo", true}}},
        {"files with hidden", SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN,
         {{L"alpha", false}, {L"charlie", false}, {L"delta", false}}},
        {"files without hidden", SHCONTF_NONFOLDERS, {{L"alpha", false}, {L"charlie", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ChildItem> children = EnumerateChildren(folder.get(), c.flags, SFGAO_FOLDER);
        // Stops the test on a wrong count, because the loop uses the same index for both lists.
        ASSERT_EQ(children.size(), c.children.size());
        for (size_t i = 0; i < children.size(); ++i) {
            SCOPED_TRACE(Utf8(c.children[i].name));
            EXPECT_EQ(children[i].name, c.children[i].name);
            // Only the folder bit is looked at, so other attributes that may come along do not
            // matter.
            EXPECT_EQ((children[i].attributes & SFGAO_FOLDER) != 0, c.children[i].isFolder);
        }
    }
}

}  // namespace
}  // namespace tolvane::shellview
