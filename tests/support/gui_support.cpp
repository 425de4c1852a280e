/*
 * Drives real windows from a test thread and captures what they leave on the screen and the
 * clipboard. Waiting means pumping: the thread handles its own messages between checks, so windows
 * it owns keep responding. System colours are swapped for the life of an object.
 */
#include "tests/support/gui_support.h"

#include <algorithm>
#include <vector>

#include "common/handles.h"

namespace tolvane::testing {

void PumpPending() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        PumpPending();
        // Comes before the deadline check, so even a timeout of 0 gives done() one try after the
        // waiting messages are handled.
        if (done()) return true;
        const ULONGLONG now = ::GetTickCount64();
        // Returning here keeps the unsigned deadline - now from wrapping. With 500 ms left the
        // wait lasts at most 20 ms, with 5 ms left at most 5.
        if (now >= deadline) return false;
        // Sleeps only until the next message arrives (or a short slice, for conditions
        // that change without one, such as files written by another process).
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 20)),
                                    QS_ALLINPUT);
    }
}

ScopedSystemColours::ScopedSystemColours(std::initializer_list<std::pair<int, COLORREF>> colours) {
    std::vector<COLORREF> wanted;
    for (const auto& [element, colour] : colours) {
        elements_.push_back(element);
        earlier_.push_back(::GetSysColor(element));
        wanted.push_back(colour);
    }
    ::SetSysColors(static_cast<int>(elements_.size()), elements_.data(), wanted.data());
}

ScopedSystemColours::~ScopedSystemColours() {
    ::SetSysColors(static_cast<int>(elements_.size()), elements_.data(), earlier_.data());
}

bool SaveWindowScreenshot(HWND window, const std::wstring& bmpPath) {
    RECT r;
    if (!::GetWindowRect(window, &r)) return false;
    const int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // CreateDIBSection points this at pixel memory owned by bitmap, which must live until the last
    // WriteFile. GdiFlush completes batched drawing before the pixels are read directly.
    void* bits = nullptr;
    GdiObject bitmap(::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    // Kept so that it can be selected back later, since a bitmap still selected into a DC cannot
    // be deleted.
    HGDIOBJ old = ::SelectObject(memory, bitmap.get());
    ::BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    ::GdiFlush();
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);

    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16, so 2
    // rows make 32.
    const DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
    const DWORD imageSize = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER fileHeader{0x4D42, 0, 0, 0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
    fileHeader.bfSize = fileHeader.bfOffBits + imageSize;
    info.bmiHeader.biSizeImage = imageSize;
    FileHandle file(::CreateFileW(bmpPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return ::WriteFile(file.get(), &fileHeader, sizeof fileHeader, &written, nullptr) &&
           ::WriteFile(file.get(), &info.bmiHeader, sizeof info.bmiHeader, &written, nullptr) &&
           ::WriteFile(file.get(), bits, imageSize, &written, nullptr);
}

std::wstring ClipboardText() {
    std::wstring text;
    if (!::OpenClipboard(nullptr)) return text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
            text = chars;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

std::vector<std::wstring> LinesCopiedBy(HWND button, DWORD timeoutMs) {
    if (::OpenClipboard(nullptr)) {
        ::EmptyClipboard();
        ::CloseClipboard();
    }
    DWORD_PTR ignored = 0;
    // Sent, not posted, so the click handler has finished before the clipboard is read, unless
    // timeoutMs runs out first.
    if (button) ::SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_NORMAL, timeoutMs, &ignored);
    std::vector<std::wstring> lines;
    const std::wstring text = ClipboardText();
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(L"\r\n", at);
        if (end == std::wstring::npos) end = text.size();
        if (end > at) lines.push_back(text.substr(at, end - at));
        // Steps over the line break. For "a\r\n\r\nb", at goes 0, 3, 5, 8: the empty piece at 3 is
        // left out, and 8 is past the size of 6, which ends the loop.
        at = end + 2;
    }
    return lines;
}

}  // namespace tolvane::testing
