#pragma once
// Watches one folder (not its subfolders) from a thread of its own and collects the names
// of the entries created, deleted or renamed in it. The first change the window has not
// yet taken posts one message to it; the window takes the changes when it deals with the
// message. The watch goes on meanwhile, so a window told which names changed never has to
// read the whole folder to find out: a folder being unpacked into gains one name after
// another, and reading all of it at each change costs more the fuller it gets. The thread
// stays for the next watch of the same folder: starting a thread costs more under Wine
// than anything else a change brings (it clears a fresh megabyte of stack).

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "common/handles.h"

namespace tolvane::shellview {

// An entry created, deleted or renamed, under the name the file system gives it.
struct NameChange {
    std::wstring name;
    bool there = false;  // created or renamed to; not after a deletion or a rename from
};

// What changed in the watched folder since the changes were last taken.
struct FolderChanges {
    // In the order reported; a name may come more than once, the last time counts.
    std::vector<NameChange> names;
    // Attributes, sizes or last-write times changed.
    bool modified = false;
    // Changes were lost (the system's record of them ran over, or the watch failed and
    // has ended): only reading the folder anew tells what it holds.
    bool incomplete = false;

    bool empty() const { return names.empty() && !modified && !incomplete; }
};

class FolderWatcher {
public:
    static constexpr DWORD kNameChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;
    static constexpr DWORD kAllChanges = kNameChanges | FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                                         FILE_NOTIFY_CHANGE_LAST_WRITE;

    FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;
    ~FolderWatcher();

    // Watches folder for the changes filter names (FILE_NOTIFY_CHANGE_...), in place of
    // any earlier watch, whose changes not yet taken are dropped. On the first change not
    // yet taken, message(token, 0) is posted to window. Another folder than before gets a
    // new thread. Changes made after this returns are all seen. False when the folder
    // cannot be watched (no thread runs then).
    bool Start(const std::wstring& folder, HWND window, UINT message, WPARAM token, DWORD filter = kAllChanges);
    // The changes collected since the last take (or the start); the next change posts
    // the message again.
    FolderChanges TakeChanges();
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
