/*
 * Runs GradientCaption on real top-level windows and compares, pixel by pixel, what their title
 * bars show with a band that PaintCaptionBand paints off-screen. A test shows or changes a window,
 * lets PumpPending deliver the queued messages, copies the band with CaptureBand and hands the
 * copy to DifferenceFromPainted, where 0 means equal. As the reference comes from the same
 * painter, the tests cover the hooking, the repainting and the tracking of the active state rather
 * than the look of the painting itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "caption/gradient_caption.h"
#include "common/window_text.h"
#include "tests/support/canvas.h"
#include "common/dpi.h"
#include "common/handles.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

using testing::Canvas;
using testing::DifferingPixels;

const wchar_t kWindowClass[] = L"TolvaneCaptionTestWindow";
const COLORREF kSentinel = RGB(0xFE, 0x01, 0xFD);

class TestWindow {
public:
    explicit TestWindow(int x) {
        // The initialiser of a static runs once, so the first TestWindow registers the class and
        // later ones share it; registering the same name again would fail and give 0.
        static const ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = ::DefWindowProcW;
            wc.hInstance = ::GetModuleHandleW(nullptr);
            wc.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
            wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            wc.lpszClassName = kWindowClass;
            return ::RegisterClassExW(&wc);
        }();
        EXPECT_NE(atom, 0);
        // Created without WS_VISIBLE, so a test can attach a caption before the first frame is
        // drawn.
        window_ = ::CreateWindowExW(0, kWindowClass, L"first title", WS_OVERLAPPEDWINDOW, x, 40, 420, 200, nullptr,
                                    nullptr, ::GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(window_, nullptr);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    ~TestWindow() {
        if (window_) ::DestroyWindow(window_);
    }
    HWND get() const { return window_; }
    // DestroyWindow sends WM_NCDESTROY before it returns, so an attached caption has let go of the
    // window by then. Clearing window_ keeps the destructor from destroying it a second time.
    void Destroy() {
        ::DestroyWindow(window_);
        window_ = nullptr;
    }

private:
    HWND window_ = nullptr;
};

void PumpPending() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// What the screen shows in the window's caption band, read back through its window DC.
void CaptureBand(HWND window, const Canvas& into) {
    // The band has the same origin as the window DC, so its corner serves unchanged as the source
    // position of the copy.
    const RECT band = CaptionBandRect(window);
    const WindowDc dc(window, ::GetWindowDC(window));
    ASSERT_TRUE(dc);
    ASSERT_TRUE(::BitBlt(into.dc(), 0, 0, band.right - band.left, band.bottom - band.top, dc.get(), band.left,
                         band.top, SRCCOPY));
}

// The oracle: our own painter on a band of the same size.
int DifferenceFromPainted(HWND window, const Canvas& captured, bool active, const std::wstring& text) {
    // Captured bands start at 0,0, so the reference is painted there too, with the font and DPI
    // that Attach picks for this window.
    Canvas expected(captured.width(), captured.height(), kSentinel);
    const GdiObject font(CreateCaptionFont(FrameDpi(window)));
    PaintCaptionBand(expected.dc(), RECT{0, 0, captured.width(), captured.height()}, active, SmallIconOf(window), text,
                     static_cast<HFONT>(font.get()), FrameDpi(window));
    return DifferingPixels(captured, expected);
}

TEST(GradientCaption, TheBandKeepsItsOwnTextWhateverTheWindowText) {
    // Kept clear of the window under test: that one spans 60 to 480, and 60 to 520 once widened to
    // 460, just where this one begins.
    TestWindow other(520);
    TestWindow window(60);
    GradientCaption caption;
    caption.Attach(window.get(), L"Tolvane");
    ::ShowWindow(other.get(), SW_SHOWNORMAL);
    ::ShowWindow(window.get(), SW_SHOWNORMAL);
    ::SetForegroundWindow(window.get());
    ::SetActiveWindow(window.get());
    PumpPending();

    // The steps run in order on the same two windows, each from the state the last one left: the
    // text change while inactive relies on the activation just before it.
    struct Step {
        const char* name;
        void (*run)(HWND window, HWND other);
        bool active;
    } steps[] = {
        {"window text changed", [](HWND w, HWND) { ::SetWindowTextW(w, L"other"); }, true},
        {"frame repainted",
         [](HWND w, HWND) { ::RedrawWindow(w, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW); }, true},
        {"widened",
         [](HWND w, HWND) { ::SetWindowPos(w, nullptr, 0, 0, 460, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); },
         true},
        {"another window activated", [](HWND, HWND o) { ::SetActiveWindow(o); }, false},
        {"text changed while inactive", [](HWND w, HWND) { ::SetWindowTextW(w, L"b.nws"); }, false},
        {"activated again", [](HWND w, HWND) { ::SetActiveWindow(w); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run(window.get(), other.get());
        PumpPending();
        // Confirms that the activation really took place, since the active state chooses which
        // band is expected below.
        ASSERT_EQ(::GetActiveWindow() == window.get(), step.active);
        // Measured anew in each step, because widening the window widens the band with it.
        const RECT band = CaptionBandRect(window.get());
        // An empty or tiny band would let the comparison for equality succeed with next to nothing
        // compared.
        ASSERT_GT(band.right - band.left, 100);
        ASSERT_GT(band.bottom - band.top, 8);
        Canvas captured(band.right - band.left, band.bottom - band.top, kSentinel);
        CaptureBand(window.get(), captured);

        EXPECT_EQ(DifferenceFromPainted(window.get(), captured, step.active, L"Tolvane"), 0);
        // The comparison can tell the texts apart.
        EXPECT_GT(DifferenceFromPainted(window.get(), captured, step.active, L"other"), 0);
    }
    // The window's own text is still what was set last, for the taskbar and others.
    EXPECT_EQ(WindowText(window.get()), L"b.nws");
    // OnMessage rewrites the whole window style around a text change, and that style also holds
    // the visible bit.
    EXPECT_TRUE(::IsWindowVisible(window.get()));
}

TEST(GradientCaption, DetachingGivesTheTitleBarBackToTheSystem) {
    TestWindow window(60);
    ::ShowWindow(window.get(), SW_SHOWNORMAL);
    ::SetForegroundWindow(window.get());
    ::SetActiveWindow(window.get());
    const RECT band = CaptionBandRect(window.get());
    Canvas systemBand(band.right - band.left, band.bottom - band.top, kSentinel);
    // Taken before any caption is attached: this is the system's own drawing, which must come back
    // after detaching.
    CaptureBand(window.get(), systemBand);
    {
        // The inner scope ends the caption's life while the window lives on, so the destructor
        // does the detaching.
        GradientCaption caption;
        caption.Attach(window.get(), L"Tolvane");
        PumpPending();
        Canvas ours(systemBand.width(), systemBand.height(), kSentinel);
        CaptureBand(window.get(), ours);
        EXPECT_EQ(DifferenceFromPainted(window.get(), ours, true, L"Tolvane"), 0);
    }
    PumpPending();
    Canvas after(systemBand.width(), systemBand.height(), kSentinel);
    CaptureBand(window.get(), after);
    EXPECT_EQ(DifferingPixels(after, systemBand), 0);
    // Without a visible difference between the two looks, the equality above would prove nothing
    // about detaching.
    EXPECT_GT(DifferenceFromPainted(window.get(), after, true, L"Tolvane"), 0);
}

// PrintWindow asks the window to draw itself, frame included, into another DC.
TEST(GradientCaption, PrintedWindowShowsTheBand) {
    TestWindow window(60);
    GradientCaption caption;
    caption.Attach(window.get(), L"Tolvane");
    ::ShowWindow(window.get(), SW_SHOWNORMAL);
    ::SetWindowTextW(window.get(), L"other");
    PumpPending();
    RECT windowRect;
    ASSERT_TRUE(::GetWindowRect(window.get(), &windowRect));
    // As large as the whole window, since printing starts at the window's top-left corner; the
    // band's window coordinates then fit this canvas too.
    Canvas printed(windowRect.right - windowRect.left, windowRect.bottom - windowRect.top, kSentinel);
    ASSERT_TRUE(::PrintWindow(window.get(), printed.dc(), 0));

    const RECT band = CaptionBandRect(window.get());
    Canvas printedBand(band.right - band.left, band.bottom - band.top, kSentinel);
    ::BitBlt(printedBand.dc(), 0, 0, printedBand.width(), printedBand.height(), printed.dc(), band.left, band.top,
             SRCCOPY);
    // Activation is not requested separately here, so the expected band follows whichever state
    // the window ended up in.
    const bool active = ::GetActiveWindow() == window.get();
    EXPECT_EQ(DifferenceFromPainted(window.get(), printedBand, active, L"Tolvane"), 0);
}

// The window may go first; the caption object then has nothing left to undo.
TEST(GradientCaption, WindowDestroyedBeforeTheCaption) {
    // Declared before both windows and so destroyed after them: at the end of the test, too, the
    // caption outlives the window it is attached to.
    GradientCaption caption;
    TestWindow window(60);
    ::ShowWindow(window.get(), SW_SHOWNORMAL);
    caption.Attach(window.get(), L"Tolvane");
    ASSERT_TRUE(caption.attached());
    window.Destroy();
    // Checked before pumping, because HookProc clears window_ during DestroyWindow itself, not
    // through a queued message.
    EXPECT_FALSE(caption.attached());
    PumpPending();
    TestWindow next(60);
    ::ShowWindow(next.get(), SW_SHOWNORMAL);
    // The same object takes a second window. This one is already on the screen, so Attach has to
    // cause the repainting of its frame.
    caption.Attach(next.get(), L"Tolvane");
    PumpPending();
    ::SetActiveWindow(next.get());
    const RECT band = CaptionBandRect(next.get());
    Canvas captured(band.right - band.left, band.bottom - band.top, kSentinel);
    CaptureBand(next.get(), captured);
    EXPECT_EQ(DifferenceFromPainted(next.get(), captured, ::GetActiveWindow() == next.get(), L"Tolvane"), 0);
}

}  // namespace
}  // namespace tolvane
