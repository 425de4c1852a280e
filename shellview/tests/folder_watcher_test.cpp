/*
 * Sets folder watchers on real temporary folders and checks the messages they post to a real
 * window. A watch is started with a window, a message number and a token; the test then changes
 * the disk and pumps that window's queue for the message, whose wParam must be the token. The
 * message carries no names, so tests that care about names take the changes from the watcher
 * afterwards. Silence is shown by a second watch with its own token rather than by waiting: a
 * stray message would stand ahead of the second watch's in the same queue.
 */
#include "shellview/folder_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shellview/tests/view_host.h"
#include "tests/support/test_support.h"

namespace tolvane::shellview {
namespace {

using tolvane::testing::TempDir;
using testing::HostWindow;

// In the WM_APP range, so no system message shares the number. Every watch here posts this same
// number, which lets one filter catch them all and leaves the token to tell them apart.
constexpr UINT kChanged = WM_APP + 7;

// The message the watcher posted to window, if one came within timeoutMs. Only that
// message is taken from the queue.
std::optional<WPARAM> WaitForChange(HWND window, DWORD timeoutMs) {
    // The end is fixed once, so waking up for other messages does not lengthen the wait.
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (;;) {
        MSG message;
        // The queue is looked at before the clock, so a message that arrives during the last wait
        // is still found, and a timeout of 0 still looks once.
        if (::PeekMessageW(&message, window, kChanged, kChanged, PM_REMOVE)) return message.wParam;
        // Each wait lasts at most 50 ms: with 10000 ms left it is 50, with 20 left it is 20. The
        // wait does not wake for messages that an earlier peek already saw in the queue, so the
        // cap makes the loop look again regardless.
        const ULONGLONG now = ::GetTickCount64();
        if (now >= end) return std::nullopt;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 50)),
                                    QS_POSTMESSAGE);
    }
}

// The message for token came, and no other from a watch.
void ExpectOnlyChange(HWND window, WPARAM token) {
    // A timeout gives an empty optional, which equals no token, so silence fails here as a wrong
    // token does.
    EXPECT_EQ(WaitForChange(window, 10000), token);
    MSG message;
    // Looks once without waiting, so it catches only what is already queued.
    EXPECT_FALSE(::PeekMessageW(&message, window, kChanged, kChanged, PM_REMOVE));
}

// After a change that an ended watch must not report: a fresh probe watch sees a later
// change come through, and nothing else was posted by then.
void ExpectNothingMoreThanProbe(const TempDir& dir, HWND window) {
    // The probe starts after the change under test, so that change is not its own to report.
    // Posted messages are taken in order: one already sent by the ended watch would come out
    // before 99 and fail the comparison.
    FolderWatcher probe;
    ASSERT_TRUE(probe.Start(dir.path(), window, kChanged, 99));
    tolvane::testing::WriteBytes(dir / L"probe", "x");
    ExpectOnlyChange(window, 99);
}

TEST(FolderWatcherTest, EachKindOfChangeIsReported) {
    struct Case {
        const char* what;
        // Runs before the watch starts, so the files it makes are not part of what is reported;
        // only the work of the second function is.
        std::function<void(const TempDir&)> prepare;
        std::function<void(const TempDir&)> change;
    } cases[] = {
        {"file created", [](const TempDir&) {},
         [](const TempDir& dir) { tolvane::testing::WriteBytes(dir / L"new", "x"); }},
        {"folder created", [](const TempDir&) {}, [](const TempDir& dir) { tolvane::testing::MakeDir(dir / L"sub"); }},
        {"file deleted", [](const TempDir& dir) { tolvane::testing::WriteBytes(dir / L"old", "x"); },
         [](const TempDir& dir) { ::DeleteFileW((dir / L"old").c_str()); }},
        {"file renamed", [](const TempDir& dir) { tolvane::testing::WriteBytes(dir / L"old", "x"); },
         [](const TempDir& dir) { ::MoveFileW((dir / L"old").c_str(), (dir / L"renamed").c_str()); }},
        {"attributes changed", [](const TempDir& dir) { tolvane::testing::WriteBytes(dir / L"file", "x"); },
         [](const TempDir& dir) { ::SetFileAttributesW((dir / L"file").c_str(), FILE_ATTRIBUTE_READONLY); }},
        {"file grown", [](const TempDir& dir) { tolvane::testing::WriteBytes(dir / L"file", "x"); },
         [](const TempDir& dir) { tolvane::testing::WriteBytes(dir / L"file", "longer contents"); }},
    };
    HostWindow host;
    // Raised before each use, so the cases get 101, 102 and so on. A message left over from an
    // earlier case then shows as a wrong token instead of passing for this one.
    WPARAM token = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.prepare(dir);
        // Declared after the folder, so it is destroyed first, also when the assertion below
        // leaves the test early.
        FolderWatcher watcher;
        ASSERT_TRUE(watcher.Start(dir.path(), host.hwnd(), kChanged, ++token));
        EXPECT_TRUE(watcher.running());
        c.change(dir);
        EXPECT_EQ(WaitForChange(host.hwnd(), 10000), token);
        watcher.Stop();
        EXPECT_FALSE(watcher.running());
    }
}

// Where each name changed stands after the last change reported for it.
using LastChanges = std::map<std::wstring, bool>;

// The changes taken after the messages, until the expected names have come or the
// messages stop.
LastChanges TakeUntil(FolderWatcher& watcher, HWND window, WPARAM token, const LastChanges& expected,
                      FolderChanges& all) {
    // Holds one entry per name, and a later change overwrites an earlier one: a name made and then
    // renamed away ends as false.
    LastChanges last;
    // Compares names only, not whether they are there; the caller compares both. Maps iterate in
    // key order, so the two line up whatever order the changes came in, and a differing size
    // counts as unequal.
    auto sameNames = [&] {
        return std::equal(last.begin(), last.end(), expected.begin(), expected.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; });
    };
    // Names are never removed from the collected map, so one unexpected name keeps this from
    // matching, and the loop then ends only when a whole wait passes without a message.
    while (!sameNames()) {
        const std::optional<WPARAM> posted = WaitForChange(window, 10000);
        // What was collected so far is still returned, so the caller's comparison shows which
        // names were lacking.
        if (!posted) break;
        EXPECT_EQ(*posted, token);
        FolderChanges taken = watcher.TakeChanges();
        // Assigns where a plain insert would keep the first state seen, and the last one is
        // wanted.
        for (const NameChange& change : taken.names) last.insert_or_assign(change.name, change.there);
        // The flags are gathered over all the batches, since a later batch without them must not
        // hide an earlier one.
        all.modified = all.modified || taken.modified;
        all.incomplete = all.incomplete || taken.incomplete;
    }
    return last;
}

TEST(FolderWatcherTest, TakenChangesNameTheEntries) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> prepare;
        std::function<void(const TempDir&)> change;
        LastChanges expected;
    } cases[] = {
        {"file created", [](const TempDir&) {},
         [](const TempDir& dir) { tolvane::testing::WriteBytes(dir / L"new", "x"); }, {{L"new", true}}},
        {"folder created", [](const TempDir&) {}, [](const TempDir& dir) { tolvane::testing::MakeDir(dir / L"sub"); },
         {{L"sub", true}}},
        // Its record is shorter than the structure that describes it (Wine: when last, unpadded).
        {"one-letter name", [](const TempDir&) {}, [](const TempDir& dir) { tolvane::testing::WriteBytes(dir / L"b", "x"); },
         {{L"b", true}}},
        {"file deleted", [](const TempDir& dir) { tolvane::testing::WriteBytes(dir / L"old", "x"); },
         [](const TempDir& dir) { ::DeleteFileW((dir / L"old").c_str()); }, {{L"old", false}}},
        {"file renamed", [](const TempDir& dir) { tolvane::testing::WriteBytes(dir / L"old", "x"); },
         [](const TempDir& dir) { ::MoveFileW((dir / L"old").c_str(), (dir / L"Renamed").c_str()); },
         {{L"Renamed", true}, {L"old", false}}},
        {"made under a temporary name, then renamed", [](const TempDir&) {},
         [](const TempDir& dir) {
             // Two changes touch this name. After the first alone the map holds one name against
             // two expected, so the collecting goes on until the rename is in as well.
             tolvane::testing::WriteBytes(dir / L"part.tmp", "x");
             ::MoveFileW((dir / L"part.tmp").c_str(), (dir / L"part").c_str());
         },
         {{L"part", true}, {L"part.tmp", false}}},
        {"several, one after another", [](const TempDir&) {},
         [](const TempDir& dir) {
             for (const wchar_t* name : {L"one", L"two", L"three"}) tolvane::testing::WriteBytes(dir / name, "x");
         },
         {{L"one", true}, {L"three", true}, {L"two", true}}},
    };
    HostWindow host;
    WPARAM token = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.prepare(dir);
        FolderWatcher watcher;
        // The extra argument limits the watch to names, which is why the modified flag must stay
        // clear below even though files are written.
        ASSERT_TRUE(watcher.Start(dir.path(), host.hwnd(), kChanged, ++token, FolderWatcher::kNameChanges));
        c.change(dir);
        FolderChanges all;
        EXPECT_EQ(TakeUntil(watcher, host.hwnd(), token, c.expected, all), c.expected);
        EXPECT_FALSE(all.modified);
        EXPECT_FALSE(all.incomplete);
        // Taking hands the changes over: once the names have come, nothing is left for a second
        // call.
        EXPECT_TRUE(watcher.TakeChanges().empty());
    }
}

// Watching for names only: attributes and contents change unreported, and the next name
// changed comes alone.
TEST(FolderWatcherTest, AWatchForNamesOnlyLeavesOtherChangesOut) {
    TempDir dir;
    // Written before the watch starts, so the name itself is not reported as new.
    tolvane::testing::WriteBytes(dir / L"file", "x");
    HostWindow host;
    FolderWatcher watcher;
    ASSERT_TRUE(watcher.Start(dir.path(), host.hwnd(), kChanged, 1, FolderWatcher::kNameChanges));
    ::SetFileAttributesW((dir / L"file").c_str(), FILE_ATTRIBUTE_READONLY);
    ::SetFileAttributesW((dir / L"file").c_str(), FILE_ATTRIBUTE_NORMAL);
    tolvane::testing::WriteBytes(dir / L"file", "longer contents");
    // Serves as the end mark. Had one of the changes above been reported, it would show as an
    // extra name or as the modified flag by the time this name arrives.
    tolvane::testing::WriteBytes(dir / L"marker", "x");
    FolderChanges all;
    EXPECT_EQ(TakeUntil(watcher, host.hwnd(), 1, {{L"marker", true}}, all), (LastChanges{{L"marker", true}}));
    EXPECT_FALSE(all.modified);
}

TEST(FolderWatcherTest, StoppedWatchPostsNothing) {
    TempDir dir;
    HostWindow host;
    FolderWatcher watcher;
    ASSERT_TRUE(watcher.Start(dir.path(), host.hwnd(), kChanged, 1));
    watcher.Stop();
    EXPECT_FALSE(watcher.running());
    tolvane::testing::WriteBytes(dir / L"late", "x");
    ExpectNothingMoreThanProbe(dir, host.hwnd());
}

TEST(FolderWatcherTest, MissingFolderCannotBeWatched) {
    TempDir dir;
    HostWindow host;
    FolderWatcher watcher;
    EXPECT_FALSE(watcher.Start(dir / L"missing", host.hwnd(), kChanged, 1));
    EXPECT_FALSE(watcher.running());
}

TEST(FolderWatcherTest, ANewStartReplacesTheWatch) {
    TempDir first;
    TempDir second;
    HostWindow host;
    FolderWatcher watcher;
    ASSERT_TRUE(watcher.Start(first.path(), host.hwnd(), kChanged, 1));
    ASSERT_TRUE(watcher.Start(second.path(), host.hwnd(), kChanged, 2));
    // The replaced folder is changed first, so a watch still alive there would have the chance to
    // post token 1 ahead of the expected 2.
    tolvane::testing::WriteBytes(first / L"ignored", "x");
    tolvane::testing::WriteBytes(second / L"seen", "x");
    ExpectOnlyChange(host.hwnd(), 2);
}

// A folder being unpacked into is watched again after each change it reports.
TEST(FolderWatcherTest, WatchingTheSameFolderAgainReportsEachNextChange) {
    TempDir dir;
    HostWindow host;
    FolderWatcher watcher;
    for (WPARAM token = 1; token <= 3; ++token) {
        ASSERT_TRUE(watcher.Start(dir.path(), host.hwnd(), kChanged, token));
        tolvane::testing::WriteBytes(dir / (L"file" + std::to_wstring(token)), "x");
        EXPECT_EQ(WaitForChange(host.hwnd(), 10000), token);
        // Reporting a change does not end the running state; the next round calls Start on a
        // watcher that still counts as running.
        EXPECT_TRUE(watcher.running());
    }
    // Started again before anything changed: only the newer watch reports.
    ASSERT_TRUE(watcher.Start(dir.path(), host.hwnd(), kChanged, 4));
    ASSERT_TRUE(watcher.Start(dir.path(), host.hwnd(), kChanged, 5));
    tolvane::testing::WriteBytes(dir / L"last", "x");
    ExpectOnlyChange(host.hwnd(), 5);
}

TEST(FolderWatcherTest, ADroppedWatchPostsNothingAndLetsTheFolderGo) {
    TempDir dir;
    tolvane::testing::MakeDir(dir / L"watched");
    HostWindow host;
    FolderWatcher watcher;
    ASSERT_TRUE(watcher.Start(dir / L"watched", host.hwnd(), kChanged, 1));
    // Unlike Stop, this leaves running() true, though the watch no longer posts and no longer
    // holds the folder.
    watcher.Drop();
    watcher.Drop();  // nothing left to drop
    EXPECT_TRUE(watcher.running());
    tolvane::testing::WriteBytes(dir / L"watched\\late", "x");
    ExpectNothingMoreThanProbe(dir, host.hwnd());
    // Nothing holds the folder open: it goes at once.
    ::DeleteFileW((dir / L"watched\\late").c_str());
    EXPECT_TRUE(::RemoveDirectoryW((dir / L"watched").c_str()));
    // Removing a folder that someone still has open can succeed and yet leave it in place until
    // the last handle closes, so the test also checks that the name is gone.
    EXPECT_EQ(::GetFileAttributesW((dir / L"watched").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(FolderWatcherTest, DestroyingAWaitingWatcherEndsItsThread) {
    TempDir dir;
    HostWindow host;
    {
        // The inner scope destroys the watcher while it still waits, with no Stop before it; the
        // window and folder outlive it.
        FolderWatcher watcher;
        ASSERT_TRUE(watcher.Start(dir.path(), host.hwnd(), kChanged, 1));
    }
    tolvane::testing::WriteBytes(dir / L"after", "x");
    ExpectNothingMoreThanProbe(dir, host.hwnd());
}

}  // namespace
}  // namespace tolvane::shellview
