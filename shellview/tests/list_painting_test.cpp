// A folder read again repaints only what changed; what the screen then shows must be
// exactly what a full repaint shows.
#include <gtest/gtest.h>

#include "shellview/file_list.h"
#include "shellview/icon_strip.h"
#include "shellview/shell_items.h"
#include "shellview/tests/view_host.h"
#include "tests/support/canvas.h"
#include "tests/support/test_support.h"

namespace tolvane::shellview {
namespace {

using tolvane::testing::Canvas;
using tolvane::testing::DifferingPixels;
using tolvane::testing::TempDir;
using tolvane::testing::WriteBytes;
using namespace testing;

// What the list's window shows now, frame included.
void Capture(HWND window, const Canvas& into) {
    // A window DC covers the frame and scroll bars too, with its origin at the window's corner.
    // Copying from it asks nothing to repaint, so stale pixels are captured as they stand.
    const WindowDc dc(window, ::GetWindowDC(window));
    // A failed assertion leaves only this function; the caller goes on, with the failure recorded.
    ASSERT_TRUE(dc);
    ASSERT_TRUE(::BitBlt(into.dc(), 0, 0, into.width(), into.height(), dc.get(), 0, 0, SRCCOPY));
}

std::wstring Numbered(const wchar_t* stem, int number, const wchar_t* extension) {
    // Starting at 100 keeps the numbers at three digits, so text order matches number order: stem
    // z, number 3 and .txt give z103.txt.
    return stem + std::to_wstring(100 + number) + extension;
}

TEST(ListPainting, ARereadShowsWhatAFullRepaintShows) {
    struct Case {
        const char* name;
        void (*change)(const TempDir& dir);
        // Cases that leave this out start with 12 files; the long list asks for 240.
        int filesBefore = 12;
    } cases[] = {
        {"one file after the last", [](const TempDir& d) { WriteBytes(d / L"zz-last.txt", "z"); }},
        {"one file before the first", [](const TempDir& d) { WriteBytes(d / L"aa-first.gif", "a"); }},
        {"one file in the middle", [](const TempDir& d) { WriteBytes(d / L"m105b.zip", "m"); }},
        {"a file renamed", [](const TempDir& d) { ::MoveFileW((d / L"m103.nws").c_str(), (d / L"m103-renamed.exe").c_str()); }},
        {"a file deleted", [](const TempDir& d) { ::DeleteFileW((d / L"m101.txt").c_str()); }},
        {"enough files for more columns",
         [](const TempDir& d) {
             for (int i = 0; i < 40; ++i) WriteBytes(d / Numbered(L"n", i, L".gif"), "n");
         }},
        // The scroll bar's range grows while its thumb may keep its size and place.
        {"a column more in a long list",
         [](const TempDir& d) {
             for (int i = 0; i < 4; ++i) WriteBytes(d / Numbered(L"z", i, L".txt"), "z");
         },
         240},
        {"all files deleted",
         [](const TempDir& d) {
             WIN32_FIND_DATAW found;
             const FindHandle find(::FindFirstFileW((d / L"*").c_str(), &found));
             if (!find) return;
             do {
                 // Folders are skipped, which also leaves out the "." and ".." entries that the
                 // search returns.
                 if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ::DeleteFileW((d / found.cFileName).c_str());
             } while (::FindNextFileW(find.get(), &found));
         }},
    };
    // Declared before the COM pointers, so it is destroyed after they have released their objects.
    ComInit com;
    const ComPtr<IShellFolder> desktop = DesktopFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const wchar_t* extensions[] = {L".txt", L".nws", L".zip", L".gif"};
        for (int i = 0; i < c.filesBefore; ++i) WriteBytes(dir / Numbered(L"m", i, extensions[i % 4]), "m");
        FileList list;
        HostWindow host;
        // A list control sends its notifications to its parent window, so the host must know the
        // list to pass them back to it.
        host.Forward(list);
        list.Create(host.hwnd(), 200, HostWindow::ListBounds(0));
        ::SetForegroundWindow(host.hwnd());
        const UniquePidl folder = ParsePath(desktop.get(), dir.path());
        list.ShowFolder(folder.get(), false);
        // Lets the first display settle before the disk changes, so that the reread starts from a
        // finished picture.
        PumpPending();

        c.change(dir);
        list.ShowFolder(folder.get(), true);
        PumpPending();
        // The size of the whole window, not of its client area, to match what the capture copies.
        RECT window;
        ASSERT_TRUE(::GetWindowRect(list.hwnd(), &window));
        Canvas afterReread(window.right - window.left, window.bottom - window.top, RGB(1, 2, 3));
        // Must come before the forced redraw, which would paint over whatever the reread left
        // stale.
        Capture(list.hwnd(), afterReread);

        ::RedrawWindow(list.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
        // Same size and starting colour as the first canvas, so that a difference can come only
        // from the window. The redraw above includes the frame and paints before it returns, so no
        // messages need pumping in between.
        Canvas repainted(afterReread.width(), afterReread.height(), RGB(1, 2, 3));
        Capture(list.hwnd(), repainted);
        EXPECT_EQ(DifferingPixels(afterReread, repainted), 0);
    }
}

// The strip's copy of an icon is the image list's own drawing on that background.
TEST(IconStrip, DrawsAsTheImageListDoesOnTheBackground) {
    ComInit com;
    const HIMAGELIST images = SystemSmallImages();
    ASSERT_TRUE(images);
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
    // Icons of a few kinds of file, so more than one slot and a grown strip are used.
    std::vector<int> icons;
    TempDir dir;
    for (const wchar_t* name : {L"a.txt", L"b.zip", L"c.exe", L"d.gif", L"e.nws", L"f.ini", L"g.bat", L"h.dll",
                                L"i.htm", L"j.bmp", L"k.ico", L"l.lnk", L"m.wav", L"n.doc", L"o.xml", L"p.c", L"q"}) {
        // The lookup is made without SHGFI_USEFILEATTRIBUTES, so it asks about a real file, which
        // has to exist first.
        WriteBytes(dir / name, "x");
        SHFILEINFOW info{};
        if (::SHGetFileInfoW((dir / name).c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
            icons.push_back(info.iIcon);
    }
    // An empty list would let the loops below pass without drawing anything, and the last check
    // reads the first icon.
    ASSERT_FALSE(icons.empty());
    IconStrip strip;
    // Two colours, so that icons kept for one background must not turn up on the other.
    for (const COLORREF background : {RGB(255, 255, 255), RGB(40, 90, 160)}) {
        for (int round = 0; round < 2; ++round) {  // the second round copies kept icons
            for (const int icon : icons) {
                SCOPED_TRACE(icon);
                // Filled with a colour that is neither background, so a spot the strip fails to
                // cover shows up as a difference. The image list's canvas starts out in the
                // background colour instead.
                Canvas ours(cx, cy, RGB(1, 2, 3));
                ASSERT_TRUE(strip.Draw(images, icon, background, ours.dc(), 0, 0));
                Canvas theirs(cx, cy, background);
                ASSERT_TRUE(ImageList_DrawEx(images, icon, theirs.dc(), 0, 0, cx, cy, background, CLR_DEFAULT,
                                             ILD_NORMAL));
                EXPECT_EQ(DifferingPixels(ours, theirs), 0);
            }
        }
    }
    Canvas unused(cx, cy, RGB(1, 2, 3));
    // Valid indexes end at the count minus one, so this is the first one past the end. The strip
    // must refuse it.
    EXPECT_FALSE(strip.Draw(images, ImageList_GetImageCount(images), RGB(255, 255, 255), unused.dc(), 0, 0));
    // CLR_NONE means no background colour at all, so there is nothing to draw the icon onto, and
    // the strip refuses although the icon itself is valid.
    EXPECT_FALSE(strip.Draw(images, icons[0], CLR_NONE, unused.dc(), 0, 0));
}

}  // namespace
}  // namespace tolvane::shellview
