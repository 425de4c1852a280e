#pragma once
// Watches one folder (not its subfolders) from a thread of its own. The first change
// posts one message to a window and drops the watch; the window watches again when it has
// dealt with the change. The thread stays for the next watch of the same folder: starting
// a thread costs more under Wine than anything else a change brings (it clears a fresh
// megabyte of stack), and a folder being unpacked into changes once per archive.

#include <windows.h>

#include <memory>
#include <string>

#include "common/handles.h"

namespace tolvane::shellview {

class FolderWatcher {
public:
    FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;
    ~FolderWatcher();

    // Watches folder for entries created, deleted or renamed and for changes of
    // attributes, sizes and last-write times, in place of any earlier watch. On a change
    // message(token, 0) is posted to window. Another folder than before gets a new
    // thread. False when the folder cannot be watched (no thread runs then).
    bool Start(const std::wstring& folder, HWND window, UINT message, WPARAM token);
    // Drops the current watch, if any, and lets go of the folder; the thread stays.
    // Nothing is posted for the dropped watch after this returns.
    void Drop();
    // Ends the thread. Nothing is posted after this returns.
    void Stop();
    bool running() const { return thread_.valid(); }

private:
    struct Channel;
    static DWORD WINAPI WatchThread(void* channel);

    std::wstring folder_;
    std::unique_ptr<Channel> channel_;
    KernelHandle thread_;
};

}  // namespace tolvane::shellview
