/*
 * Drives a folder tree in a real window and checks its selection, its items, its menu and key
 * handlers and its folder watcher. SetDirectory and messages sent to the control stand for the
 * user's actions, and Directory, SelectedCaption and the control's own items are read back.
 * Results expected at once are checked straight after the call; those that depend on the watcher
 * are waited for with PumpUntil. Both orders of teardown are covered, window first and object
 * first.
 */
#include "shellview/folder_tree.h"

#include <gtest/gtest.h>

#include "common/paths.h"
#include "shellview/file_list.h"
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

class FolderTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.hwnd());
        host_.Forward(tree_);
    }

    // Creation is apart from SetUp so that a test can act on the tree before its window exists.
    void CreateTree() {
        tree_.Create(host_.hwnd(), 100, HostWindow::TreeBounds(0));
        ASSERT_TRUE(tree_.hwnd());
    }

    HTREEITEM Selected() const { return TreeView_GetSelection(tree_.hwnd()); }

    ComInit com_;
    TempDir temp_;
    FolderTree tree_;
    // Last, so its window goes first, as the program's main window does.
    HostWindow host_;
};

TEST_F(FolderTreeTest, DirectoryIsEmptyUntilTheWindowExists) {
    MakeDir(temp_ / L"chosen");
    EXPECT_EQ(tree_.Directory(), L"");
    // The tree has no window yet, so the path can only be kept; creation then selects it.
    tree_.SetDirectory(temp_ / L"chosen");
    EXPECT_EQ(tree_.Directory(), L"");
    EXPECT_EQ(tree_.SelectedCaption(), std::nullopt);

    CreateTree();
    EXPECT_EQ(tree_.Directory(), temp_ / L"chosen");
    EXPECT_EQ(tree_.SelectedCaption(), std::optional<std::wstring>(L"chosen"));
}

TEST_F(FolderTreeTest, NothingIsSelectedAtFirst) {
    CreateTree();
    EXPECT_EQ(tree_.Directory(), L"");
    EXPECT_EQ(tree_.SelectedCaption(), std::nullopt);
    // The desktop is the one root, expanded.
    const HTREEITEM root = TreeView_GetRoot(tree_.hwnd());
    ASSERT_TRUE(root);
    EXPECT_EQ(TreeView_GetNextSibling(tree_.hwnd(), root), nullptr);
    EXPECT_TRUE(IsExpanded(tree_.hwnd(), root));
    // The desktop's children are loaded along with the root, without the test expanding it.
    EXPECT_FALSE(ChildCaptions(tree_.hwnd(), root).empty());
}

// Runs each path against the same tree. A folder that exists must be selected even when hidden,
// and a path that is missing, empty or a file must leave no selection, not fall back to a parent
// that exists.
TEST_F(FolderTreeTest, SettingDirectorySelectsExistingFoldersOnly) {
    MakeDir(temp_ / L"plain");
    MakeDir(temp_ / L"plain\\deeper one");
    MakeDir(temp_ / L"hidden");
    ::SetFileAttributesW((temp_ / L"hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
    WriteBytes(temp_ / L"a file", "x");
    struct Case {
        const char* what;
        std::wstring path;
        std::wstring directory;  // what Directory reads afterwards
        std::wstring caption;    // "" for no selection
    } cases[] = {
        {"drive root", L"C:\\", L"C:\\", L""},
        {"plain folder", temp_ / L"plain", temp_ / L"plain", L"plain"},
        {"nested, with a space", temp_ / L"plain\\deeper one", temp_ / L"plain\\deeper one", L"deeper one"},
        {"hidden folder", temp_ / L"hidden", temp_ / L"hidden", L"hidden"},
        {"missing folder", temp_ / L"missing", L"", L""},
        {"missing below a folder", temp_ / L"plain\\missing", L"", L""},
        {"a file", temp_ / L"a file", L"", L""},
        {"empty path", L"", L"", L""},
    };
    CreateTree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Start from a selection, so a missing path is seen to clear it.
        tree_.SetDirectory(temp_.path());
        ASSERT_EQ(tree_.Directory(), temp_.path());
        tree_.SetDirectory(c.path);
        EXPECT_EQ(tree_.Directory(), c.directory);
        if (c.directory.empty()) {
            EXPECT_EQ(tree_.SelectedCaption(), std::nullopt);
        } else {
            ASSERT_TRUE(tree_.SelectedCaption());
            // The drive root has a selection but no caption in the table, so there only the
            // presence of a caption is checked.
            if (!c.caption.empty()) {
                EXPECT_EQ(*tree_.SelectedCaption(), c.caption);
            }
        }
    }
}

TEST_F(FolderTreeTest, VirtualItemsHaveCaptionsButNoDirectory) {
    CreateTree();
    const HWND tree = tree_.hwnd();
    for (int folder : {CSIDL_DRIVES, CSIDL_CONTROLS}) {
        SCOPED_TRACE(folder);
        // The shell's name for the folder depends on the system's language, so it is asked for and
        // not spelled out.
        const std::wstring name = SpecialFolderName(folder);
        ASSERT_NE(name, L"");
        // Found among the desktop's children or one level further down (My Computer).
        const HTREEITEM root = TreeView_GetRoot(tree);
        // FindLoaded can only find items already in the tree, so the desktop's children are
        // expanded to load the level below them.
        for (HTREEITEM child = TreeView_GetChild(tree, root); child; child = TreeView_GetNextSibling(tree, child))
            TreeView_Expand(tree, child, TVE_EXPAND);
        const HTREEITEM item = FindLoaded(tree, root, name);
        ASSERT_TRUE(item) << Utf8(name);
        // Selected through the control, because an item without a path cannot be named to
        // SetDirectory.
        TreeView_SelectItem(tree, item);
        EXPECT_EQ(tree_.Directory(), L"");
        EXPECT_EQ(tree_.SelectedCaption(), std::optional<std::wstring>(name));
    }
}

TEST_F(FolderTreeTest, ChildrenAreReadWhenAnItemExpands) {
    MakeDir(temp_ / L"parent");
    MakeDir(temp_ / L"parent\\beta");
    MakeDir(temp_ / L"parent\\alpha");
    WriteBytes(temp_ / L"parent\\a file", "x");
    MakeDir(temp_ / L"parent\\alpha\\inner");
    CreateTree();
    tree_.SetDirectory(temp_ / L"parent");
    const HTREEITEM parent = Selected();
    ASSERT_TRUE(parent);
    // Selecting the folder does not read its children: it has two subfolders, yet neither is in
    // the tree.
    EXPECT_EQ(TreeView_GetChild(tree_.hwnd(), parent), nullptr);

    TreeView_Expand(tree_.hwnd(), parent, TVE_EXPAND);
    // Folders only, in the shell's order; alpha's own children wait for its expansion.
    EXPECT_EQ(ChildCaptions(tree_.hwnd(), parent), (std::vector<std::wstring>{L"alpha", L"beta"}));
    const HTREEITEM alpha = FindChild(tree_.hwnd(), parent, L"alpha");
    EXPECT_EQ(TreeView_GetChild(tree_.hwnd(), alpha), nullptr);
    TreeView_Expand(tree_.hwnd(), alpha, TVE_EXPAND);
    EXPECT_EQ(ChildCaptions(tree_.hwnd(), alpha), (std::vector<std::wstring>{L"inner"}));
}

TEST_F(FolderTreeTest, KeysReachTheHandlerAndTheControl) {
    MakeDir(temp_ / L"first");
    MakeDir(temp_ / L"second");
    CreateTree();
    std::vector<WORD> keys;
    tree_.onKeyDown = [&](WORD key) { keys.push_back(key); };
    // first and second are neighbours in the tree, so one VK_DOWN is enough to move the selection
    // from one to the other.
    tree_.SetDirectory(temp_ / L"first");
    ::SendMessageW(tree_.hwnd(), WM_KEYDOWN, VK_DOWN, 0);
    ::SendMessageW(tree_.hwnd(), WM_SYSKEYDOWN, VK_F5, 0);
    // F5 was sent as WM_SYSKEYDOWN, so both kinds of key message have to reach the handler.
    EXPECT_EQ(keys, (std::vector<WORD>{VK_DOWN, VK_F5}));
    // Not consumed: the control moved its selection down too.
    EXPECT_EQ(tree_.Directory(), temp_ / L"second");
}

TEST_F(FolderTreeTest, RightClickSelectsTheItemAndAsksForItsMenu) {
    MakeDir(temp_ / L"one");
    MakeDir(temp_ / L"two");
    CreateTree();
    std::vector<std::wstring> menus;
    tree_.onContextMenu = [&](LPCITEMIDLIST item, POINT) { menus.push_back(PathOfPidl(item)); };
    tree_.SetDirectory(temp_ / L"one");
    // The item after one is two, as the shell sorts these siblings by name.
    const HTREEITEM two = TreeView_GetNextSibling(tree_.hwnd(), Selected());
    ASSERT_TRUE(two);
    // The control gives a rectangle only for an item in view.
    TreeView_EnsureVisible(tree_.hwnd(), two);
    RECT label;
    ASSERT_TRUE(TreeView_GetItemRect(tree_.hwnd(), two, &label, TRUE));
    POINT at{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
    ::ClientToScreen(tree_.hwnd(), &at);
    ::SendMessageW(tree_.hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree_.hwnd()), MAKELPARAM(at.x, at.y));
    EXPECT_EQ(tree_.Directory(), temp_ / L"two");
    // From the keyboard: the selected item's menu.
    ::SendMessageW(tree_.hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree_.hwnd()), MAKELPARAM(-1, -1));
    EXPECT_EQ(menus, (std::vector<std::wstring>{temp_ / L"two", temp_ / L"two"}));
}

TEST_F(FolderTreeTest, AFolderGoneThroughItsMenuIsLeftAtOnce) {
    MakeDir(temp_ / L"parent");
    MakeDir(temp_ / L"parent\\menu target");
    CreateTree();
    tree_.SetDirectory(temp_ / L"parent\\menu target");
    // The command stands in for the shell's Delete, which moves the folder away.
    tree_.onContextMenu = [&](LPCITEMIDLIST, POINT) {
        // Runs inside the tree's menu handling, so the folder is already gone when the handler
        // returns and the tree carries on.
        ASSERT_TRUE(::MoveFileW((temp_ / L"parent\\menu target").c_str(), (temp_ / L"binned").c_str()));
    };
    ::SendMessageW(tree_.hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree_.hwnd()), MAKELPARAM(-1, -1));
    // The test pumps no messages before this check: the tree must notice the loss as part of
    // handling the menu, without waiting for a watcher report.
    EXPECT_EQ(tree_.Directory(), temp_ / L"parent");
    EXPECT_EQ(ChildCaptions(tree_.hwnd(), Selected()), std::vector<std::wstring>{});

    // A folder still there stays selected, and so does a virtual item.
    tree_.onContextMenu = [](LPCITEMIDLIST, POINT) {};
    ::SendMessageW(tree_.hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree_.hwnd()), MAKELPARAM(-1, -1));
    EXPECT_EQ(tree_.Directory(), temp_ / L"parent");
    const HTREEITEM virtualItem = FindChild(tree_.hwnd(), TreeView_GetRoot(tree_.hwnd()), SpecialFolderName(CSIDL_DRIVES));
    ASSERT_TRUE(virtualItem);
    TreeView_SelectItem(tree_.hwnd(), virtualItem);
    ::SendMessageW(tree_.hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree_.hwnd()), MAKELPARAM(-1, -1));
    // Compared by item, since Directory is empty for a virtual item and could not tell it from no
    // selection.
    EXPECT_EQ(Selected(), virtualItem);
}

TEST_F(FolderTreeTest, AWatcherRunsForFileSystemSelectionsOnly) {
    CreateTree();
    EXPECT_FALSE(tree_.Watching());
    tree_.SetDirectory(temp_.path());
    EXPECT_TRUE(tree_.Watching());
    // A missing path clears the selection, and with it the reason to watch.
    tree_.SetDirectory(temp_ / L"missing");
    EXPECT_FALSE(tree_.Watching());
}

TEST_F(FolderTreeTest, NewSubfoldersAppearInTheSelectedFolder) {
    MakeDir(temp_ / L"watched");
    MakeDir(temp_ / L"watched\\old");
    CreateTree();
    tree_.SetDirectory(temp_ / L"watched");
    const HTREEITEM watched = Selected();
    TreeView_Expand(tree_.hwnd(), watched, TVE_EXPAND);
    // Gives old a child, without which it could not be expanded and the check on it further down
    // would fail.
    MakeDir(temp_ / L"watched\\old\\kept expanded");
    TreeView_Expand(tree_.hwnd(), FindChild(tree_.hwnd(), watched, L"old"), TVE_EXPAND);

    MakeDir(temp_ / L"watched\\new");
    EXPECT_TRUE(PumpUntil([&] { return Contains(ChildCaptions(tree_.hwnd(), watched), L"new"); }));
    // The new folder takes its place in the shell's order, ahead of old, and is not added at the
    // end.
    EXPECT_EQ(ChildCaptions(tree_.hwnd(), watched), (std::vector<std::wstring>{L"new", L"old"}));
    // What was there stays as it was.
    EXPECT_TRUE(IsExpanded(tree_.hwnd(), watched));
    // An expanded old shows that the existing items were kept: one removed and added again would
    // come back collapsed.
    EXPECT_TRUE(IsExpanded(tree_.hwnd(), FindChild(tree_.hwnd(), watched, L"old")));
    EXPECT_EQ(Selected(), watched);
    EXPECT_TRUE(tree_.Watching());

    ::RemoveDirectoryW((temp_ / L"watched\\new").c_str());
    // A removal has to show as well, so watching must go on after the first report.
    EXPECT_TRUE(PumpUntil([&] { return !Contains(ChildCaptions(tree_.hwnd(), watched), L"new"); }));
}

TEST_F(FolderTreeTest, AVanishedSelectionMovesToItsParent) {
    MakeDir(temp_ / L"parent");
    MakeDir(temp_ / L"parent\\doomed");
    CreateTree();
    tree_.SetDirectory(temp_ / L"parent\\doomed");
    // A change inside, then the folder itself goes. While the watch holds the folder open
    // its removal may stay pending (Wine: until the last handle closes); the tree lets
    // go of it when it handles the change.
    WriteBytes(temp_ / L"parent\\doomed\\last", "x");
    ::DeleteFileW((temp_ / L"parent\\doomed\\last").c_str());
    ASSERT_TRUE(::RemoveDirectoryW((temp_ / L"parent\\doomed").c_str()));
    EXPECT_TRUE(PumpUntil([&] { return tree_.Directory() == temp_ / L"parent"; }));
    EXPECT_TRUE(PumpUntil([&] { return ChildCaptions(tree_.hwnd(), Selected()).empty(); }));
    // A watch must be running again now that the parent is selected.
    EXPECT_TRUE(tree_.Watching());
}

TEST_F(FolderTreeTest, DestroyingTheWindowEndsTheWatcher) {
    CreateTree();
    tree_.SetDirectory(temp_.path());
    ASSERT_TRUE(tree_.Watching());
    // The window goes while the tree object lives on, so the tree has to drop its handle and
    // watcher and answer as it did before Create.
    host_.Destroy();
    EXPECT_EQ(tree_.hwnd(), nullptr);
    EXPECT_FALSE(tree_.Watching());
    EXPECT_EQ(tree_.Directory(), L"");
}

TEST_F(FolderTreeTest, DestroyingTheTreeTakesItsWindow) {
    HWND window = nullptr;
    {
        // The object goes before the window this time.
        HostWindow host;
        // Declared after host, so it is destroyed first, while the parent window still exists.
        FolderTree tree;
        host.Forward(tree);
        tree.Create(host.hwnd(), 101, HostWindow::TreeBounds(0));
        tree.SetDirectory(temp_.path());
        ASSERT_TRUE(tree.Watching());
        // Kept outside the block, as the tree cannot be asked for it once destroyed.
        window = tree.hwnd();
    }
    EXPECT_FALSE(::IsWindow(window));
}

}  // namespace
}  // namespace tolvane::shellview
