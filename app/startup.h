#pragma once

#include <windows.h>

namespace tolvane {

// Looks for the archiver with critical-error dialogs off, so that empty floppy and CD
// drives raise no prompt; sets ArchiverPath. False when there is none.
bool FindArchiver();

// The whole program: find the archiver or say it is missing, then the main window and
// its message loop. Returns the process's exit code.
int RunApplication(HINSTANCE instance);

}  // namespace tolvane
