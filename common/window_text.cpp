/*
 * Reads a window's text into a string sized for it plus a terminator, then trims.
 */
#include "common/window_text.h"

namespace tolvane {

std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

}  // namespace tolvane
