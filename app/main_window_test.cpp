/*
 * Drives a real TForm1 through window messages and checks what a user or the archiver would see.
 * The fixture clears the stored settings, makes a source and a target folder and points
 * ArchiverPath at a fake archiver that logs its command lines. Tests open a shown window, choose
 * folders, click Go or send keys, and then read the controls, the log, the registry or a fake
 * taskbar list. Some view updates come later through the message loop, so tests that depend on
 * them pump messages until the expected state is reached.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>

#include "app/archiver_path.h"
#include "app/layout.h"
#include "app/message_loop.h"
#include "common/handles.h"
#include "common/paths.h"
#include "tests/support/fake_taskbar_list.h"
#include "tests/support/gui_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

using testing::PumpUntil;
using testing::TempDir;

// A short message with a uuencoded part: a begin line with mode and name, one data line, the
// zero-length line and the end line.
constexpr char kUuencoded[] = "From: someone\r\n\r\nbegin 644 pic.gif\r\nM1234\r\n`\r\nend\r\n";

// Gives the rectangle in the parent's client coordinates, the same ones MoveWindow takes for a
// child, so it can be compared directly with ComputeLayout's result. The mapping treats the RECT
// as two points.
RECT ClientRectOf(HWND control) {
    RECT r;
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// For comparing names where the order does not matter. The sort is by character, so in10 comes
// before in2; both sides of a comparison must go through it.
std::vector<std::wstring> Sorted(std::vector<std::wstring> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Reads the first column of the rows in the order shown.
std::vector<std::wstring> ListNames(HWND list) {
    std::vector<std::wstring> names;
    const int count = ListView_GetItemCount(list);
    for (int i = 0; i < count; ++i) {
        wchar_t text[MAX_PATH] = L"";
        ListView_GetItemText(list, i, 0, text, MAX_PATH);
        names.push_back(text);
    }
    return names;
}

// Lists the direct children of one node, not deeper levels. Children the tree has not added yet
// are not seen.
std::vector<std::wstring> ChildCaptions(HWND tree, HTREEITEM parent) {
    std::vector<std::wstring> captions;
    for (HTREEITEM child = TreeView_GetChild(tree, parent); child; child = TreeView_GetNextSibling(tree, child)) {
        wchar_t text[MAX_PATH] = L"";
        TVITEMW data{};
        data.mask = TVIF_TEXT | TVIF_HANDLE;
        data.hItem = child;
        data.pszText = text;
        data.cchTextMax = MAX_PATH;
        TreeView_GetItem(tree, &data);
        captions.push_back(text);
    }
    return captions;
}

// Matches where FormStorage keeps the form's values: under the application title, then the form
// name that TForm1 passes to it.
std::wstring SettingsKey() { return L"Software\\" + ApplicationTitle() + L"\\TForm1"; }

// A value that is absent, not a string or too long for the buffer reads as <missing>, so a failed
// comparison shows that text instead of an empty string.
std::wstring ReadSetting(const wchar_t* name) {
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (::RegGetValueW(HKEY_CURRENT_USER, SettingsKey().c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return L"<missing>";
    return value;
}

// Each test starts with no stored settings and the fake archiver as the archiver.
class MainWindowTest : public ::testing::Test {
protected:
    // This deletes the current user's real registry key for ApplicationTitle(), so settings stored
    // there under the same title are lost when the tests run.
    void SetUp() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + ApplicationTitle()).c_str());
        ArchiverPath = testing::SiblingProgram(L"fake_archiver.exe");
        // The fake archiver is a child process and inherits the variable that names its log.
        log_ = dir_ / L"archiver.log";
        ::SetEnvironmentVariableW(L"TOLVANE_FAKE_ARCHIVER_LOG", log_.c_str());
        testing::MakeDir(source_);
        testing::MakeDir(target_);
    }
    void TearDown() override {
        ::SetEnvironmentVariableW(L"TOLVANE_FAKE_ARCHIVER_LOG", nullptr);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + ApplicationTitle()).c_str());
    }

    // A shown window whose trees have reached the given folders.
    std::unique_ptr<TForm1> OpenWindow(TaskbarProgress::ListFactory taskbarList = SystemTaskbarList) {
        // The order follows the program's: settings are restored while the window is being shown,
        // so pumping afterwards lets that work settle before a test looks.
        auto form = std::make_unique<TForm1>(std::move(taskbarList));
        form->Create(::GetModuleHandleW(nullptr));
        ::ShowWindow(form->hwnd(), SW_SHOWNORMAL);
        testing::PumpPending();
        return form;
    }

    // SetDirectory has to take effect at once, as the checks follow without pumping. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    void ChooseFolders(TForm1& form) {
        form.SystemTreeView1.SetDirectory(source_);
        form.SystemTreeView2.SetDirectory(target_);
        ASSERT_EQ(form.SystemTreeView1.Directory(), source_);
        ASSERT_EQ(form.SystemTreeView2.Directory(), target_);
    }

    // Counts the marks that the fake archiver leaves in its log, one for each start. With no log
    // file, nothing has been started.
    int ArchiverRuns() const {
        if (!FileExists(log_)) return 0;
        const std::string log = testing::ReadBytes(log_);
        int runs = 0;
        for (size_t at = log.find("cmdline="); at != std::string::npos; at = log.find("cmdline=", at + 1)) ++runs;
        return runs;
    }

    // Must be declared before the paths below, whose initialisers use it.
    TempDir dir_;
    std::wstring source_ = dir_ / L"source";
    std::wstring target_ = dir_ / L"target";
    std::wstring log_;
};

TEST_F(MainWindowTest, ControlsFollowTheWindowSize) {
    auto form = OpenWindow();
    struct SizeCase {
        int width, height;
    } cases[] = {{543, 555}, {800, 555}, {543, 445}, {700, 700}};
    // The sizes cover the designed one, a wider one, the minimum, and one larger both ways.
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ::SetWindowPos(form->hwnd(), nullptr, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOZORDER);
        // The expected places come from the same outer size given to SetWindowPos, so the test
        // would fail if FormResize passed on the client size instead.
        const MainLayout expected = ComputeLayout(c.width, c.height);
        const struct {
            HWND control;
            RECT rect;
        } placed[] = {
            {form->SystemTreeView1.hwnd(), expected.tree1}, {form->SystemTreeView2.hwnd(), expected.tree2},
            {form->SystemListView1.hwnd(), expected.list1}, {form->SystemListView2.hwnd(), expected.list2},
            {form->Label1, expected.label1},                {form->Label2, expected.label2},
            {form->cbTargetsUnique, expected.targetsUnique}, {form->BitBtn1, expected.goButton},
        };
        for (const auto& p : placed) {
            const RECT actual = ClientRectOf(p.control);
            EXPECT_EQ(actual.left, p.rect.left);
            EXPECT_EQ(actual.top, p.rect.top);
            EXPECT_EQ(actual.right, p.rect.right);
            EXPECT_EQ(actual.bottom, p.rect.bottom);
        }
    }
    // The window does not get smaller than its minimum size.
    ::SetWindowPos(form->hwnd(), nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    RECT window;
    ::GetWindowRect(form->hwnd(), &window);
    // The request for 300 by 200 is raised by the limits that the form gives in WM_GETMINMAXINFO.
    EXPECT_EQ(Width(window), 543);
    EXPECT_EQ(Height(window), 445);
}

TEST_F(MainWindowTest, ShowsItsDesignedTextsAndKeepsATabOrder) {
    auto form = OpenWindow();
    EXPECT_EQ(testing::WindowText(form->hwnd()), L"Tolvane");
    EXPECT_EQ(testing::WindowText(form->Label1), L"Source dir (*.zip,*.nws)");
    EXPECT_EQ(testing::WindowText(form->Label2), L"Target dir (extracted files)");
    EXPECT_EQ(testing::WindowText(form->cbTargetsUnique), L"Create targets in unique subdir");
    EXPECT_EQ(testing::WindowText(form->BitBtn1), L"&Go");
    EXPECT_EQ(::SendMessageW(form->cbTargetsUnique, BM_GETCHECK, 0, 0), BST_UNCHECKED);

    // The same order in which CreateControls lines the controls up.
    const HWND order[] = {form->BitBtn1, form->cbTargetsUnique, form->SystemTreeView1.hwnd(),
                          form->SystemTreeView2.hwnd(), form->SystemListView1.hwnd(), form->SystemListView2.hwnd()};
    // Six controls make five neighbouring pairs; the check after the loop closes the ring from the
    // last list back to Go.
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(::GetNextDlgTabItem(form->hwnd(), order[i], FALSE), order[i + 1]);
    }
    EXPECT_EQ(::GetNextDlgTabItem(form->hwnd(), order[std::size(order) - 1], FALSE), order[0]);

    ::CreateDirectoryW((testing::ProgramDir() + L"\\..\\screenshots").c_str(), nullptr);
    EXPECT_TRUE(testing::SaveWindowScreenshot(form->hwnd(), testing::ProgramDir() + L"\\..\\screenshots\\main_window.bmp"));
}

TEST_F(MainWindowTest, GoHandsEveryQualifyingFileToTheArchiverAndNamesTheLastInTheCaption) {
    // The archiver is a fake, so the zip needs no valid contents. notes.txt is there to be passed
    // over, which leaves two runs.
    testing::WriteBytes(source_ + L"\\a.zip", "PK\x03\x04 not really");
    testing::WriteBytes(source_ + L"\\b.nws", kUuencoded);
    testing::WriteBytes(source_ + L"\\notes.txt", "nothing to see");
    auto form = OpenWindow();
    ChooseFolders(*form);

    ::SendMessageW(form->BitBtn1, BM_CLICK, 0, 0);

    EXPECT_EQ(ArchiverRuns(), 2);
    // The caption names the last of the two in the file system's own order.
    std::wstring last;
    // The order of a directory listing depends on the file system, so the expected name is found
    // with the same kind of search instead of being assumed.
    WIN32_FIND_DATAW entry;
    FindHandle find(::FindFirstFileW((source_ + L"\\*.*").c_str(), &entry));
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"a.zip" || name == L"b.nws") last = name;
    } while (::FindNextFileW(find.get(), &entry));
    EXPECT_EQ(testing::WindowText(form->hwnd()), last);

    // The uuencoded file went through a temporary copy, which goes with the window.
    const std::string log = testing::ReadBytes(log_);
    // The copy's path stands in quotes in the log. From the closing .uue" the search goes back to
    // the opening quote and takes what lies between: for "C:\t\x.uue" the quote is at 0 and .uue
    // at 7, so the length is 7 + 4 - 0 - 1 = 10.
    const size_t uue = log.find(".uue\"");
    ASSERT_NE(uue, std::string::npos) << log;
    const size_t open = log.rfind('"', uue - 1);
    const std::wstring copy = testing::Wide(log.substr(open + 1, uue + 4 - open - 1));
    EXPECT_TRUE(FileExists(copy));
    // Destroying the form destroys its window, and FormDestroy then deletes the copies.
    form.reset();
    EXPECT_FALSE(FileExists(copy));
}

TEST_F(MainWindowTest, ARunShowsItsProgressOnTheTaskbarButtonOnceThereIsOne) {
    testing::WriteBytes(source_ + L"\\a.zip", "PK");
    // Declared before the form so that it outlives it. Its window can be filled in only after
    // OpenWindow, when the handle exists.
    testing::FakeTaskbarShell shell;
    auto form = OpenWindow(shell.Factory());
    shell.window = form->hwnd();
    ChooseFolders(*form);

    // As the shell says it (Wine does not): a fresh taskbar list is taken each time.
    const int created = shell.created;
    ::SendMessageW(form->hwnd(), TaskbarProgress::ButtonCreatedMessage(), 0, 0);
    EXPECT_EQ(shell.created, created + 1);
    // Drops what was recorded up to here, so the comparison below covers the run alone.
    shell.calls.clear();

    ::SendMessageW(form->BitBtn1, BM_CLICK, 0, 0);

    EXPECT_EQ(ArchiverRuns(), 1);
    // With one input the bar goes from 0/1 to 1/1 and is then taken away.
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"state normal", "value 0/1", "value 0/1", "value 1/1",
                                                     "state none"}));
}

// The target's tree and list keep up with a run of a few hundred inputs, file by file and
// folder by folder, without reading the growing target in full at each input.
TEST_F(MainWindowTest, ARunKeepsTheTargetViewsCurrentWithoutRereadingTheTarget) {
    // Large enough for a reread at each input to stand out: it would add about 150 reads where at
    // most one is allowed.
    constexpr int kInputs = 150;
    // Makes the fake archiver leave output behind, so that the target really grows during the run.
    const testing::ScopedEnv unpack(L"TOLVANE_FAKE_ARCHIVER_UNPACK", L"1");
    std::vector<std::wstring> inputs;
    for (int i = 0; i < kInputs; ++i) {
        inputs.push_back(L"in" + std::to_wstring(i));
        testing::WriteBytes(source_ + L"\\" + inputs.back() + L".zip", "PK");
    }
    // In the flat case in0.zip leaves the file in0.zip.out in the target; in the unique case it
    // gets a subfolder named in0.
    std::vector<std::wstring> unpacked;
    for (const std::wstring& input : inputs) unpacked.push_back(input + L".zip.out");
    struct Case {
        const char* what;
        bool unique;
        std::vector<std::wstring> files, folders;  // what the target holds after the run
    } cases[] = {
        {"all into the target folder", false, Sorted(unpacked), {}},
        {"one subfolder each", true, {}, Sorted(inputs)},
    };
    for (const wchar_t* name : {L"flat", L"unique"}) testing::MakeDir(dir_ / name);
    auto form = OpenWindow();
    ChooseFolders(*form);
    const HWND tree = form->SystemTreeView2.hwnd();
    const HWND list = form->SystemListView2.hwnd();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring target = dir_ / (c.unique ? L"unique" : L"flat");
        form->SystemTreeView2.SetDirectory(target);
        // The list follows its tree with a delay. Waiting here keeps the read caused by the folder
        // change out of the counts taken below.
        ASSERT_TRUE(PumpUntil([&] { return form->SystemListView2.Folder() == target; }));
        ::SendMessageW(form->cbTargetsUnique, BM_SETCHECK, c.unique ? BST_CHECKED : BST_UNCHECKED, 0);
        const size_t listReads = form->SystemListView2.FolderReads();
        const size_t childReads = form->SystemTreeView2.ChildReads();

        ::SendMessageW(form->BitBtn1, BM_CLICK, 0, 0);

        // The last archiver's output is reported after the run has returned.
        const HTREEITEM selected = TreeView_GetSelection(tree);
        EXPECT_TRUE(PumpUntil([&] {
            return Sorted(ListNames(list)) == c.files && Sorted(ChildCaptions(tree, selected)) == c.folders;
        }));
        // Repeats the comparison that was waited for, so that a timeout prints the names that
        // differ.
        EXPECT_EQ(Sorted(ListNames(list)), c.files);
        EXPECT_EQ(Sorted(ChildCaptions(tree, selected)), c.folders);
        // At most the first subfolder has the tree read the target's children; nothing
        // else reads the target in full, whatever it holds.
        EXPECT_LE(form->SystemListView2.FolderReads() - listReads, 1u);
        EXPECT_LE(form->SystemTreeView2.ChildReads() - childReads, 1u);
    }
}

TEST_F(MainWindowTest, AltGPressesGo) {
    // Catches the message the run reports, so its text can be checked.
    testing::MessageRecorder messages;
    auto form = OpenWindow();
    ::SetFocus(form->cbTargetsUnique);
    // Nothing is chosen yet, so a run says so: proof that the key reached the button.
    // As the keyboard delivers it: the key goes down with Alt held; translating it gives
    // the character the dialog manager matches against "&Go".
    ::PostMessageW(form->cbTargetsUnique, WM_SYSKEYDOWN, 'G', 1 << 29);
    // The program's own loop is used here, not the test's pump, because turning Alt+G into a
    // button click is part of what is tested.
    PumpPendingMessages(form->hwnd());
    ASSERT_EQ(messages.texts().size(), 1u);
    // A search backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(messages.texts()[0].rfind(L"Left Directory invalid: ", 0), 0u);
}

TEST_F(MainWindowTest, F5InAListBringsItUpToDateWithItsTreeAtOnce) {
    testing::MakeDir(dir_ / L"second");
    auto form = OpenWindow();
    form->SystemTreeView1.SetDirectory(source_);
    // The list must have reached the first folder, or the lag checked below could not be told from
    // a list that had never been filled.
    ASSERT_TRUE(PumpUntil([&] { return form->SystemListView1.Folder() == source_; }));
    form->SystemTreeView1.SetDirectory(dir_ / L"second");
    ASSERT_EQ(form->SystemListView1.Folder(), source_);  // the list waits for the tree to settle
    ::SendMessageW(form->SystemListView1.hwnd(), WM_KEYDOWN, VK_F5, 0);
    // No messages are pumped after the key, so the list must have caught up inside the F5 handling
    // itself.
    EXPECT_EQ(form->SystemListView1.Folder(), dir_ / L"second");
    EXPECT_EQ(form->SystemListView2.Folder(), L"");  // the other side is untouched
}

TEST_F(MainWindowTest, SettingsAreWrittenOnCloseAndRestoredAtTheNextStart) {
    {
        // The block ends the first form before the second one opens, as two separate starts of the
        // program would.
        auto form = OpenWindow();
        ChooseFolders(*form);
        ::SendMessageW(form->cbTargetsUnique, BM_SETCHECK, BST_CHECKED, 0);
        ::SetWindowPos(form->hwnd(), nullptr, 50, 60, 700, 600, SWP_NOZORDER);
        ::SendMessageW(form->hwnd(), WM_CLOSE, 0, 0);
        // WM_CLOSE destroys the window before SendMessageW returns, and WindowProc has then
        // cleared the handle.
        EXPECT_EQ(form->hwnd(), nullptr);
    }
    // A value's name is the component and the property joined by an underscore, as registered in
    // TForm1's constructor.
    EXPECT_EQ(ReadSetting(L"SystemTreeView1_Directory"), source_);
    EXPECT_EQ(ReadSetting(L"SystemTreeView2_Directory"), target_);
    EXPECT_EQ(ReadSetting(L"cbTargetsUnique_Checked"), L"True");

    // Showing this second window is what brings the stored values back; the test sets nothing
    // itself.
    auto form = OpenWindow();
    EXPECT_EQ(form->SystemTreeView1.Directory(), source_);
    EXPECT_EQ(form->SystemTreeView2.Directory(), target_);
    EXPECT_EQ(::SendMessageW(form->cbTargetsUnique, BM_GETCHECK, 0, 0), BST_CHECKED);
    RECT window;
    ::GetWindowRect(form->hwnd(), &window);
    // 700 by 600 lies above the minimum size, so the limits play no part in the result.
    EXPECT_EQ(Width(window), 700);
    EXPECT_EQ(Height(window), 600);
}

TEST_F(MainWindowTest, AStoredFolderThatIsGoneLeavesItsTreeEmptySoGoReportsIt) {
    {
        auto form = OpenWindow();
        ChooseFolders(*form);
        ::SendMessageW(form->hwnd(), WM_CLOSE, 0, 0);
    }
    // The folder goes only after the close has stored its path, so the next start finds a setting
    // that points nowhere.
    testing::RemoveTree(source_);
    testing::MessageRecorder messages;
    auto form = OpenWindow();
    EXPECT_EQ(form->SystemTreeView1.Directory(), L"");
    ::SendMessageW(form->BitBtn1, BM_CLICK, 0, 0);
    // Comparing the whole list also shows that the run reports just one problem, although the
    // target folder is still there.
    EXPECT_EQ(messages.texts(), std::vector<std::wstring>{L"Left Directory invalid: <nothing selected>"});
}

}  // namespace
}  // namespace tolvane
