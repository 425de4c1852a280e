#pragma once

#include <windows.h>

namespace tolvane {

// Dispatches one message, giving the dialog manager the keys it handles in the main
// window (Tab between controls, Alt+G for Go).
void DispatchWithDialogKeys(HWND mainWindow, MSG& message);

// Handles every message already waiting, then returns. A quit request met on the way is
// put back for the main loop.
void PumpPendingMessages(HWND mainWindow);

// The application's message loop; returns the exit code of the quit request.
int RunMessageLoop(HWND mainWindow);

}  // namespace tolvane
