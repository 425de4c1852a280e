/*
 * Takes the program from the search for the archiver to its exit code. The search comes first, so
 * when it fails neither COM, the common controls nor a window has been set up, and the process
 * ends with 0 after the message.
 */
#include "app/startup.h"

#include <commctrl.h>

#include "app/archiver_path.h"
#include "app/error_mode.h"
#include "app/main_window.h"
#include "app/message_loop.h"
#include "common/com.h"
#include "common/messages.h"
#include "launch/archiver_candidates.h"
#include "launch/program_location.h"

namespace tolvane {

std::wstring ArchiverPath;

bool FindArchiver() {
    ErrorModeScope noDiskPrompts(SEM_FAILCRITICALERRORS);
    const std::vector<std::wstring> candidates = ArchiverCandidates();
    return FindFileOnDrives(candidates, true, ArchiverPath);
}

int RunApplication(HINSTANCE instance) {
    if (!FindArchiver()) {
        ShowErrorMessage(L"Winzip32.exe not found");
        return 0;
    }
    ComInit com;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);

    int exitCode = 0;
    {
        // The inner block destroys Form1 before ArchiverPath is emptied and before com goes out of
        // scope.
        TForm1 Form1;
        Form1.Create(instance);
        ::ShowWindow(Form1.hwnd(), SW_SHOWDEFAULT);
        ::UpdateWindow(Form1.hwnd());
        exitCode = RunMessageLoop(Form1.hwnd());
    }
    ArchiverPath.clear();
    ArchiverPath.shrink_to_fit();
    return exitCode;
}

}  // namespace tolvane
