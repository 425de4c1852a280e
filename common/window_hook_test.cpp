/*
 * Checks WindowHook and RedrawLock on real windows of a small class registered here. Up to three
 * procedures stand in a window's chain: OnTop, the hook, and OwnProc. A probe message gets a
 * different answer from each, 3, 2 and 1, so the result of SendMessageW tells which one replied.
 * The RedrawLock tests use the style messages OwnProc logs and hand-made STYLESTRUCT values.
 */
#include "common/window_hook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/redraw_lock.h"

namespace tolvane {
namespace {

constexpr UINT kProbe = WM_APP + 1;

// A plain window whose own procedure answers kProbe with 1 and logs the style changes
// it is sent.
std::vector<UINT>* g_ownLog = nullptr;

LRESULT CALLBACK OwnProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kProbe) return 1;
    if (g_ownLog && (message == WM_STYLECHANGING || message == WM_STYLECHANGED)) g_ownLog->push_back(message);
    return ::DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeWindow(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
    // The class is registered once for the process, as a second registration under the same name
    // would fail.
    static const ATOM atom = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = OwnProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TolvaneWindowHookTest";
        return ::RegisterClassExW(&windowClass);
    }();
    return atom ? ::CreateWindowExW(0, L"TolvaneWindowHookTest", L"hook", style, 10, 10, 200, 120, nullptr, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr)
                : nullptr;
}

struct Seen {
    std::vector<UINT> messages;
};

// Answers kProbe with 2 itself; passes everything else on.
LRESULT Hook(void* owner, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before the choice below, so messages that are passed on appear in the list too.
    static_cast<Seen*>(owner)->messages.push_back(message);
    // The probe's wParam picks who answers: 1 the hook, 2 OnTop, anything else the window itself.
    if (message == kProbe && wParam == 1) return 2;
    return WindowHook::CallPrevious(window, message, wParam, lParam);
}

// Another program's hook, put in the classic way on top of ours.
WNDPROC g_below = nullptr;
LRESULT CALLBACK OnTop(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kProbe && wParam == 2) return 3;
    return ::CallWindowProcW(g_below, window, message, wParam, lParam);
}

TEST(WindowHook, SeesMessagesFirstAndPassesTheRestOn) {
    const HWND window = MakeWindow();
    ASSERT_TRUE(window);
    Seen seen;
    WindowHook hook;
    ASSERT_TRUE(hook.Install(window, Hook, &seen));
    EXPECT_EQ(hook.window(), window);
    EXPECT_EQ(::SendMessageW(window, kProbe, 1, 0), 2);  // answered by the hook
    EXPECT_EQ(::SendMessageW(window, kProbe, 0, 0), 1);  // passed on
    EXPECT_EQ(seen.messages, (std::vector<UINT>{kProbe, kProbe}));
    // One hook per window.
    WindowHook second;
    // The window is already in the table, so second is refused and holds no window.
    EXPECT_FALSE(second.Install(window, Hook, &seen));

    hook.Remove();
    EXPECT_EQ(hook.window(), nullptr);
    EXPECT_EQ(::GetWindowLongPtrW(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&OwnProc));
    // The same probe gave 2 while the hook was in place; now it reaches OwnProc.
    EXPECT_EQ(::SendMessageW(window, kProbe, 1, 0), 1);
    // Remove erased the table entry, which frees the window for another hook.
    EXPECT_TRUE(second.Install(window, Hook, &seen));
    ::DestroyWindow(window);
}

TEST(WindowHook, RemovedUnderAnotherHookItPassesEverythingOn) {
    const HWND window = MakeWindow();
    ASSERT_TRUE(window);
    Seen seen;
    {
        WindowHook hook;
        ASSERT_TRUE(hook.Install(window, Hook, &seen));
        // g_below becomes the hook's Dispatch, so whatever OnTop does not answer still goes
        // through it.
        g_below = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OnTop)));
    }  // removed while OnTop is in front of it
    EXPECT_EQ(::SendMessageW(window, kProbe, 2, 0), 3);
    // The probe goes from OnTop to Dispatch, which finds a null procedure and calls OwnProc.
    EXPECT_EQ(::SendMessageW(window, kProbe, 1, 0), 1);  // our procedure no longer answers
    EXPECT_TRUE(seen.messages.empty());
    ::DestroyWindow(window);
}

TEST(WindowHook, EndsWithTheWindow) {
    // An entry left behind for a destroyed window would make Install refuse a new window that got
    // the same handle.
    for (int round = 0; round < 3; ++round) {  // window handles may be used again
        const HWND window = MakeWindow();
        ASSERT_TRUE(window);
        Seen seen;
        WindowHook hook;
        ASSERT_TRUE(hook.Install(window, Hook, &seen));
        ::DestroyWindow(window);
        // DestroyWindow sends WM_NCDESTROY before it returns, so the hook has already let go here.
        EXPECT_EQ(hook.window(), nullptr);
        ASSERT_FALSE(seen.messages.empty());
        EXPECT_EQ(seen.messages.back(), static_cast<UINT>(WM_NCDESTROY));
    }
}

TEST(RedrawLock, HidesAVisibleWindowFromPaintingOnlyWhileHeld) {
    // Ends with four entries: taking WS_VISIBLE off the visible window and giving it back each
    // send WM_STYLECHANGING and then WM_STYLECHANGED.
    std::vector<UINT> styleMessages;
    g_ownLog = &styleMessages;
    const HWND visible = MakeWindow();
    const HWND hidden = MakeWindow(WS_OVERLAPPEDWINDOW);
    ASSERT_TRUE(visible && hidden);
    const LONG_PTR visibleStyle = ::GetWindowLongPtrW(visible, GWL_STYLE);
    {
        const RedrawLock lockVisible(visible);
        const RedrawLock lockHidden(hidden);
        EXPECT_FALSE(::IsWindowVisible(visible));
        EXPECT_FALSE(::IsWindowVisible(hidden));
    }
    EXPECT_EQ(::GetWindowLongPtrW(visible, GWL_STYLE), visibleStyle);
    EXPECT_FALSE(::IsWindowVisible(hidden));  // a hidden window is not shown by it
    // The window is told of both changes; the hidden one of none.
    EXPECT_EQ(styleMessages.size(), 4u);
    // The log is a local vector, and OwnProc still runs while the windows are destroyed below.
    g_ownLog = nullptr;
    ::DestroyWindow(visible);
    ::DestroyWindow(hidden);
}

TEST(RedrawLock, TellsAVisibilityChangeFromOtherStyleChanges) {
    // The third row drops WS_VISIBLE but adds WS_HSCROLL, so two bits differ and the answer is
    // false. The fifth has the right bit in the extended style, where it means something else.
    struct Case {
        UINT message;
        WPARAM which;
        DWORD before, after;
        bool expected;
    } cases[] = {
        {WM_STYLECHANGED, static_cast<WPARAM>(GWL_STYLE), WS_CHILD | WS_VISIBLE, WS_CHILD, true},
        {WM_STYLECHANGING, static_cast<WPARAM>(GWL_STYLE), WS_CHILD, WS_CHILD | WS_VISIBLE, true},
        {WM_STYLECHANGED, static_cast<WPARAM>(GWL_STYLE), WS_CHILD | WS_VISIBLE, WS_CHILD | WS_HSCROLL, false},
        {WM_STYLECHANGED, static_cast<WPARAM>(GWL_STYLE), WS_CHILD, WS_CHILD | WS_BORDER, false},
        {WM_STYLECHANGED, static_cast<WPARAM>(GWL_EXSTYLE), WS_VISIBLE, 0, false},
        {WM_SIZE, static_cast<WPARAM>(GWL_STYLE), WS_VISIBLE, 0, false},
    };
    for (const Case& c : cases) {
        STYLESTRUCT change{c.before, c.after};
        EXPECT_EQ(RedrawLock::IsVisibilityChangeOnly(c.message, c.which, reinterpret_cast<LPARAM>(&change)), c.expected)
            << c.message << " " << c.before << " -> " << c.after;
    }
}

}  // namespace
}  // namespace tolvane
