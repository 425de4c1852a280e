#pragma once
// Watches one folder (not its subfolders) from a thread of its own. The first change
// posts one message to a window and ends the watch; a new watch is started by the
// window when it has dealt with the change.

#include <windows.h>

#include <string>

#include "common/handles.h"

namespace tolvane::shellview {

class FolderWatcher {
public:
    FolderWatcher() = default;
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;
    ~FolderWatcher() { Stop(); }

    // Stops any earlier watch, then watches folder for entries created, deleted or
    // renamed and for changes of attributes, sizes and last-write times. On a change the
    // thread posts message(token, 0) to window and ends. False when the folder cannot be
    // watched (no watch then runs).
    bool Start(const std::wstring& folder, HWND window, UINT message, WPARAM token);
    // Signals the thread and waits for its end. Nothing is posted after this returns.
    void Stop();
    bool running() const { return thread_.valid(); }

private:
    KernelHandle stop_;
    KernelHandle thread_;
};

}  // namespace tolvane::shellview
