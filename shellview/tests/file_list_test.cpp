/*
 * Drives a file list in real windows and checks what it shows after folders are chosen, files
 * change and keys or clicks arrive. FileListTest uses a list alone and hands it folders;
 * LinkedViewsTest pairs lists with trees, so that a selection made in a tree has to reach its
 * list. The files and folders live in a temporary folder. A check made straight after a call asks
 * for an immediate effect, as the test pumps no messages in between, while PumpUntil lets delayed
 * work and watcher reports come through.
 */
#include "shellview/file_list.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "shellview/folder_tree.h"
#include "shellview/shell_items.h"
#include "shellview/tests/view_host.h"
#include "tests/support/test_support.h"

namespace tolvane::shellview {
namespace {

using tolvane::testing::MakeDir;
using tolvane::testing::TempDir;
using tolvane::testing::Utf8;
using tolvane::testing::WriteBytes;
using namespace testing;

using Names = std::vector<std::wstring>;

class FileListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.hwnd());
        host_.Forward(list_);
    }

    UniquePidl Parse(const std::wstring& path) { return ParsePath(desktop_.get(), path); }

    // Members are made in this order and destroyed in reverse, so com_ is there before the shell
    // is asked for the desktop and goes after the desktop is released.
    ComInit com_;
    ComPtr<IShellFolder> desktop_ = DesktopFolder();
    TempDir temp_;
    FileList list_;
    // Last, so its window goes first, as the program's main window does.
    HostWindow host_;
};

// The system file also carries the hidden attribute, and the folder has a name that would sort
// first, so the four expected names show both that no file is held back and that folders are left
// out.
TEST_F(FileListTest, ShowsFilesOnlyHiddenIncluded) {
    WriteBytes(temp_ / L"bravo", "b");
    WriteBytes(temp_ / L"alpha", "a");
    WriteBytes(temp_ / L"hidden", "h");
    ::SetFileAttributesW((temp_ / L"hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
    WriteBytes(temp_ / L"system", "s");
    ::SetFileAttributesW((temp_ / L"system").c_str(), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
    MakeDir(temp_ / L"a folder");
    list_.Create(host_.hwnd(), 200, HostWindow::ListBounds(0));
    EXPECT_EQ(list_.Folder(), L"");
    EXPECT_EQ(ListNames(list_), Names{});

    list_.ShowFolder(Parse(temp_.path()).get(), false);
    EXPECT_EQ(list_.Folder(), temp_.path());
    EXPECT_EQ(ListNames(list_), (Names{L"alpha", L"bravo", L"hidden", L"system"}));

    list_.ShowFolder(nullptr, false);
    EXPECT_EQ(list_.Folder(), L"");
    EXPECT_EQ(ListNames(list_), Names{});
}

// Adds a second file behind the list's back: showing the same folder unforced must keep the old
// content, and forcing it must bring in the new file.
TEST_F(FileListTest, TheFolderShownIsReadAgainOnlyWhenForced) {
    WriteBytes(temp_ / L"first", "1");
    list_.Create(host_.hwnd(), 200, HostWindow::ListBounds(0));
    list_.ShowFolder(Parse(temp_.path()).get(), false);
    WriteBytes(temp_ / L"second", "2");
    // The same folder parsed anew, in another case: still the folder shown.
    std::wstring upper = temp_.path();
    for (wchar_t& c : upper) c = static_cast<wchar_t>(::towupper(c));
    list_.ShowFolder(Parse(upper).get(), false);
    EXPECT_EQ(ListNames(list_), Names{L"first"});
    list_.ShowFolder(Parse(temp_.path()).get(), true);
    EXPECT_EQ(ListNames(list_), (Names{L"first", L"second"}));
}

// The list has no window to fill when the folder arrives, so it must keep the folder and read it
// in Create.
TEST_F(FileListTest, AFolderGivenBeforeCreateIsReadOnCreate) {
    WriteBytes(temp_ / L"early", "e");
    list_.ShowFolder(Parse(temp_.path()).get(), false);
    EXPECT_EQ(list_.Folder(), temp_.path());
    list_.Create(host_.hwnd(), 200, HostWindow::ListBounds(0));
    EXPECT_EQ(ListNames(list_), Names{L"early"});
}

TEST_F(FileListTest, RightClickSelectsTheItemAndAsksForItsMenu) {
    for (const wchar_t* name : {L"one", L"two", L"three"}) WriteBytes(temp_ / name, "x");
    list_.Create(host_.hwnd(), 200, HostWindow::ListBounds(0));
    list_.ShowFolder(Parse(temp_.path()).get(), false);
    // Fixes the order that the item numbers below rely on: two is item 2, not item 1.
    ASSERT_EQ(ListNames(list_), (Names{L"one", L"three", L"two"}));
    std::vector<std::wstring> menus;
    list_.onContextMenu = [&](LPCITEMIDLIST item, POINT) { menus.push_back(PathOfPidl(item)); };
    // Starts with item 0 selected, so that the click is seen to move the selection and not just
    // add to it.
    ListView_SetItemState(list_.hwnd(), 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);

    RECT label;
    ASSERT_TRUE(ListView_GetItemRect(list_.hwnd(), 2, &label, LVIR_LABEL));
    // The middle of the label is in client coordinates, but WM_CONTEXTMENU carries screen
    // coordinates. A position of -1, -1 is how the message says that it came from the keyboard.
    POINT at{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
    ::ClientToScreen(list_.hwnd(), &at);
    ::SendMessageW(list_.hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list_.hwnd()), MAKELPARAM(at.x, at.y));
    EXPECT_EQ(ListView_GetSelectedCount(list_.hwnd()), 1u);
    EXPECT_EQ(ListView_GetNextItem(list_.hwnd(), -1, LVNI_SELECTED), 2);
    // From the keyboard: the focused item's menu.
    ::SendMessageW(list_.hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list_.hwnd()), MAKELPARAM(-1, -1));
    EXPECT_EQ(menus, (std::vector<std::wstring>{temp_ / L"two", temp_ / L"two"}));
}

// A tree with its list, and a second pair beside it, as in the program's window.
class LinkedViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.hwnd());
        for (int i = 0; i < 2; ++i) {
            host_.Forward(trees_[i]);
            host_.Forward(lists_[i]);
            trees_[i].Create(host_.hwnd(), 100 + i, HostWindow::TreeBounds(i));
            lists_[i].Create(host_.hwnd(), 200 + i, HostWindow::ListBounds(i));
            trees_[i].LinkList(&lists_[i]);
            // F5 as the program's window wires it.
            trees_[i].onKeyDown = [this, i](WORD key) {
                if (key == VK_F5) trees_[i].Reset();
            };
            lists_[i].onKeyDown = [this, i](WORD key) {
                if (key == VK_F5) lists_[i].Reset();
            };
        }
        for (const wchar_t* folder : {L"a", L"b", L"c", L"other", L"other\\inner"}) MakeDir(temp_ / folder);
        WriteBytes(temp_ / L"a\\a1", "1");
        WriteBytes(temp_ / L"b\\b1", "1");
        MakeDir(temp_ / L"b\\b folder");
        WriteBytes(temp_ / L"c\\c1", "1");
    }

    static void PressF5(HWND view) { ::SendMessageW(view, WM_KEYDOWN, VK_F5, 0); }

    ComInit com_;
    TempDir temp_;
    FolderTree trees_[2];
    FileList lists_[2];
    HostWindow host_;
    FolderTree& tree_ = trees_[0];
    FileList& list_ = lists_[0];
};

TEST_F(LinkedViewsTest, TheListFollowsTheTreeAfterADelay) {
    tree_.SetDirectory(temp_ / L"a");
    // The first change after creation comes through at once.
    EXPECT_EQ(list_.Folder(), temp_ / L"a");
    EXPECT_EQ(ListNames(list_), Names{L"a1"});

    tree_.SetDirectory(temp_ / L"b");
    tree_.SetDirectory(temp_ / L"c");
    EXPECT_EQ(list_.Folder(), temp_ / L"a");
    // Each change restarts the wait: b is never shown on the way to c.
    bool sawB = false;
    // The condition also notes any moment at which b is shown, which the final state alone would
    // not reveal.
    EXPECT_TRUE(PumpUntil([&] {
        sawB = sawB || list_.Folder() == temp_ / L"b";
        return list_.Folder() == temp_ / L"c";
    }));
    EXPECT_FALSE(sawB);
    EXPECT_EQ(ListNames(list_), Names{L"c1"});

    tree_.SetDirectory(temp_ / L"b");
    EXPECT_TRUE(PumpUntil([&] { return list_.Folder() == temp_ / L"b"; }));
    EXPECT_EQ(ListNames(list_), Names{L"b1"});
    // The other pair saw none of it.
    EXPECT_EQ(lists_[1].Folder(), L"");
}

TEST_F(LinkedViewsTest, NoSelectionEmptiesTheList) {
    tree_.SetDirectory(temp_ / L"a");
    // This folder was never made, so the tree ends up with no selection, and the list must drop
    // what it held from a.
    tree_.SetDirectory(temp_ / L"gone");
    EXPECT_TRUE(PumpUntil([&] { return list_.Folder().empty(); }));
    EXPECT_EQ(ListNames(list_), Names{});
}

TEST_F(LinkedViewsTest, F5InAListTakesTheTreesFolderAtOnce) {
    tree_.SetDirectory(temp_ / L"a");
    tree_.SetDirectory(temp_ / L"b");
    // The change to b is still waiting here; without that, F5 would have nothing to bring forward.
    ASSERT_EQ(list_.Folder(), temp_ / L"a");
    PressF5(list_.hwnd());
    EXPECT_EQ(list_.Folder(), temp_ / L"b");
    EXPECT_EQ(ListNames(list_), Names{L"b1"});

    // Already current: F5 reads nothing, so a file made since does not show yet...
    WriteBytes(temp_ / L"b\\b2", "2");
    PressF5(list_.hwnd());
    EXPECT_EQ(ListNames(list_), Names{L"b1"});
    EXPECT_EQ(tree_.Directory(), temp_ / L"b");
    // ...until the tree's watcher reports it.
    EXPECT_TRUE(PumpUntil([&] { return ListNames(list_) == Names{L"b1", L"b2"}; }));
}

TEST_F(LinkedViewsTest, F5InATreeRebuildsThatTreeAndRereadsItsList) {
    for (FolderTree& tree : trees_) {
        // Passing through inner leaves other expanded after the selection moves to a. That
        // expansion is the mark that tells a rebuilt tree from an untouched one.
        tree.SetDirectory(temp_ / L"other\\inner");
        tree.SetDirectory(temp_ / L"a");
    }
    const HTREEITEM other[] = {FindLoaded(trees_[0].hwnd(), TreeView_GetRoot(trees_[0].hwnd()), L"other"),
                               FindLoaded(trees_[1].hwnd(), TreeView_GetRoot(trees_[1].hwnd()), L"other")};
    ASSERT_TRUE(other[0] && other[1]);
    ASSERT_TRUE(IsExpanded(trees_[0].hwnd(), other[0]) && IsExpanded(trees_[1].hwnd(), other[1]));
    // Both lists settle on a first, so that no change still waiting can cause the reread checked
    // below.
    for (FileList& list : lists_) ASSERT_TRUE(PumpUntil([&] { return ListNames(list) == Names{L"a1"}; }));

    // Made without pumping messages: only a fresh read can show it.
    WriteBytes(temp_ / L"a\\a2", "2");
    PressF5(tree_.hwnd());
    EXPECT_EQ(tree_.Directory(), temp_ / L"a");
    EXPECT_EQ(ListNames(list_), (Names{L"a1", L"a2"}));
    // Rebuilt: only the way down to the selection is expanded again.
    const HTREEITEM rebuilt = FindLoaded(tree_.hwnd(), TreeView_GetRoot(tree_.hwnd()), L"other");
    // Looked up again, because the items from before the rebuild are gone and their handles with
    // them. The second tree's old handle is still good for the check below.
    ASSERT_TRUE(rebuilt);
    EXPECT_FALSE(IsExpanded(tree_.hwnd(), rebuilt));
    // The other pair is untouched.
    EXPECT_TRUE(IsExpanded(trees_[1].hwnd(), other[1]));
    EXPECT_EQ(ListNames(lists_[1]), Names{L"a1"});
}

// Renaming x takes away both a\x\y and a\x, so the nearest folder left on the way up is a.
TEST_F(LinkedViewsTest, F5InATreeFallsBackToTheDeepestFolderLeft) {
    MakeDir(temp_ / L"a\\x");
    MakeDir(temp_ / L"a\\x\\y");
    tree_.SetDirectory(temp_ / L"a\\x\\y");
    // Gone behind the tree's back: its watch is on y, which it still holds open, so x
    // is renamed away rather than deleted.
    ASSERT_TRUE(::MoveFileW((temp_ / L"a\\x").c_str(), (temp_ / L"a\\moved").c_str()));
    PressF5(tree_.hwnd());
    EXPECT_EQ(tree_.Directory(), temp_ / L"a");
    EXPECT_EQ(list_.Folder(), temp_ / L"a");
}

// Nothing was selected before F5, so the rebuild must not choose anything; the desktop root comes
// back expanded all the same.
TEST_F(LinkedViewsTest, F5InATreeWithoutSelectionLeavesItEmpty) {
    PressF5(tree_.hwnd());
    EXPECT_EQ(tree_.Directory(), L"");
    EXPECT_EQ(tree_.SelectedCaption(), std::nullopt);
    EXPECT_TRUE(IsExpanded(tree_.hwnd(), TreeView_GetRoot(tree_.hwnd())));
}

TEST_F(LinkedViewsTest, FilesMadeInTheSelectedFolderAppearInTheList) {
    tree_.SetDirectory(temp_ / L"a");
    WriteBytes(temp_ / L"a\\new file", "n");
    EXPECT_TRUE(PumpUntil([&] { return ListNames(list_) == Names{L"a1", L"new file"}; }));
    ::DeleteFileW((temp_ / L"a\\a1").c_str());
    EXPECT_TRUE(PumpUntil([&] { return ListNames(list_) == Names{L"new file"}; }));
    EXPECT_EQ(lists_[1].Folder(), L"");
}

// Files made and deleted one after another take the places a fresh read of the folder
// gives them (names by their digits as numbers, case ignored), and the folder is not read
// again for them.
TEST_F(LinkedViewsTest, ChangedFilesTakeThePlacesOfAFreshRead) {
    tree_.SetDirectory(temp_ / L"a");
    ASSERT_EQ(ListNames(list_), Names{L"a1"});
    // Taken after the first load of a, so an equal count at the end means the changes were worked
    // in without reading the folder again.
    const size_t reads = list_.FolderReads();
    Names made = {L"file10", L"File2", L"b", L"file1", L"A0", L"z 3", L"z 20", L"\u00e9t\u00e9", L"a10"};
    for (const std::wstring& name : made) WriteBytes(temp_ / (L"a\\" + name), "x");
    ::DeleteFileW((temp_ / L"a\\a1").c_str());
    // Both sides are sorted for the wait, which asks only whether the right names are there. Their
    // order is checked afterwards against the second list.
    std::sort(made.begin(), made.end());
    EXPECT_TRUE(PumpUntil([&] {
        Names shown = ListNames(list_);
        std::sort(shown.begin(), shown.end());
        return shown == made;
    }));
    // This list has not shown the folder yet, so it gives the order of a full read to compare
    // with.
    lists_[1].ShowFolder(ParsePath(DesktopFolder().get(), temp_ / L"a").get(), true);
    EXPECT_EQ(ListNames(list_), ListNames(lists_[1]));
    EXPECT_EQ(list_.FolderReads(), reads);
}

// Selects before linking, the reverse of SetUp. LinkList itself must hand over the current folder
// at once, as no later selection change will do it.
TEST_F(LinkedViewsTest, ALinkedListTakesTheCurrentSelection) {
    FolderTree tree;
    FileList list;
    HostWindow host;
    host.Forward(tree);
    host.Forward(list);
    tree.Create(host.hwnd(), 110, HostWindow::TreeBounds(0));
    list.Create(host.hwnd(), 210, HostWindow::ListBounds(0));
    tree.SetDirectory(temp_ / L"c");
    tree.LinkList(&list);
    EXPECT_EQ(list.Folder(), temp_ / L"c");
    EXPECT_EQ(ListNames(list), Names{L"c1"});
}

}  // namespace
}  // namespace tolvane::shellview
