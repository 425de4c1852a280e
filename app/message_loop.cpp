/*
 * Both loops take messages for any window of the thread and pass them through
 * DispatchWithDialogKeys, so dialog keys work alike in either.
 */
#include "app/message_loop.h"

namespace tolvane {

void DispatchWithDialogKeys(HWND mainWindow, MSG& message) {
    if (mainWindow && ::IsWindow(mainWindow) && ::IsDialogMessageW(mainWindow, &message)) return;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

void PumpPendingMessages(HWND mainWindow) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // PM_REMOVE has already taken the quit message off the queue; without posting it again,
        // RunMessageLoop would go on waiting.
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        DispatchWithDialogKeys(mainWindow, message);
    }
}

int RunMessageLoop(HWND mainWindow) {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) DispatchWithDialogKeys(mainWindow, message);
    return static_cast<int>(message.wParam);
}

}  // namespace tolvane
