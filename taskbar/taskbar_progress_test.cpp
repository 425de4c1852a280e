#include "taskbar/taskbar_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_taskbar_list.h"

namespace tolvane {
namespace {

using testing::FakeTaskbarShell;
using Calls = std::vector<std::string>;

// The window the adapter is given; the fake lists never touch it.
HWND TestWindow() { return reinterpret_cast<HWND>(0x1234); }

TEST(TaskbarProgress, ShowsProgressFailureAndEndAsStatesAndValues) {
    FakeTaskbarShell shell(TestWindow());
    TaskbarProgress progress(shell.Factory());
    progress.ButtonCreated(TestWindow());

    progress.ShowProgress(0, 5);
    progress.ShowProgress(1, 5);
    progress.ShowStartFailure();
    progress.ShowStartFailure();
    progress.ShowProgress(1, 5);  // a value alone would keep the error state
    progress.ShowProgress(5, 5);
    progress.ClearProgress();
    progress.ClearProgress();
    progress.ShowProgress(0, 2);  // the next run

    EXPECT_EQ(shell.calls, (Calls{"state normal", "value 0/5", "value 1/5", "state error", "state normal", "value 1/5",
                                  "value 5/5", "state none", "state normal", "value 0/2"}));
}

TEST(TaskbarProgress, ANewButtonGetsAFreshListAndWhatIsShown) {
    struct Case {
        const char* what;
        void (*before)(TaskbarProgress&);  // what happens before the button (re)appears
        Calls onButton;                   // what the new list is told
    } cases[] = {
        {"nothing shown yet", [](TaskbarProgress&) {}, {}},
        {"a run going on", [](TaskbarProgress& p) { p.ShowProgress(3, 7); }, {"state normal", "value 3/7"}},
        {"a start failure's message up",
         [](TaskbarProgress& p) {
             p.ShowProgress(3, 7);
             p.ShowStartFailure();
         },
         {"state error", "value 3/7"}},
        {"a run that has ended",
         [](TaskbarProgress& p) {
             p.ShowProgress(7, 7);
             p.ClearProgress();
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTaskbarShell shell(TestWindow());
        {
            TaskbarProgress progress(shell.Factory());
            // Before the button exists nothing is asked for nor told.
            c.before(progress);
            EXPECT_EQ(shell.created, 0);
            progress.ButtonCreated(TestWindow());
            EXPECT_EQ(shell.calls, c.onButton);

            // Explorer restarted: the old list is let go, the new one told the same.
            shell.calls.clear();
            progress.ButtonCreated(TestWindow());
            EXPECT_EQ(shell.calls, c.onButton);
            EXPECT_EQ(shell.created, 2);
            EXPECT_EQ(shell.alive, 1);
        }
        EXPECT_EQ(shell.alive, 0);
    }
}

TEST(TaskbarProgress, WithoutATaskbarListNothingIsAskedForPerReport) {
    int asked = 0;
    TaskbarProgress progress([&asked] {
        ++asked;
        return ComPtr<ITaskbarList3>();
    });
    progress.ButtonCreated(TestWindow());
    for (size_t done = 0; done <= 1000; ++done) progress.ShowProgress(done, 1000);
    progress.ShowStartFailure();
    progress.ShowProgress(1000, 1000);
    progress.ClearProgress();
    EXPECT_EQ(asked, 1);
}

// The system's own taskbar list on a real window, whatever the system offers: Wine has
// one whose calls do nothing, a system without a shell has none.
TEST(TaskbarProgress, TheSystemsListOnARealWindowTakesARun) {
    ComInit com;
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"taskbar progress test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                          0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    {
        TaskbarProgress progress;
        progress.ButtonCreated(window);
        progress.ShowProgress(0, 3);
        progress.ShowStartFailure();
        progress.ShowProgress(1, 3);
        progress.ShowProgress(3, 3);
        progress.ClearProgress();
    }
    EXPECT_TRUE(::IsWindow(window));
    ::DestroyWindow(window);
}

}  // namespace
}  // namespace tolvane
