#include "shellview/folder_watcher.h"

#include <cstddef>
#include <utility>

namespace tolvane::shellview {

namespace {

// Held for the few instructions that hand changes between the two threads.
class SharedLock {
public:
    explicit SharedLock(SRWLOCK& lock) : lock_(lock) { ::AcquireSRWLockExclusive(&lock_); }
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;
    ~SharedLock() { ::ReleaseSRWLockExclusive(&lock_); }

private:
    SRWLOCK& lock_;
};

// The system keeps the changes that come between two reads in a buffer the size of the
// first read's; 64 KB is the most a read over the network may ask for, and holds about a
// thousand names.
constexpr DWORD kRecordBytes = 64 * 1024;

}  // namespace

// What the watcher and its thread share. The watch fields are written by the watcher only
// while `idle` is set, and read by the thread only between `arm` and setting `idle`; the
// changes are handed over under `lock`.
struct FolderWatcher::Channel {
    KernelHandle stop{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};     // the thread ends
    KernelHandle arm{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};     // a watch is ready
    KernelHandle started{::CreateEventW(nullptr, FALSE, FALSE, nullptr)}; // its first read is asked for
    KernelHandle drop{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};     // give the watch up
    KernelHandle idle{::CreateEventW(nullptr, TRUE, TRUE, nullptr)};      // no watch held
    KernelHandle readDone{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    FileHandle directory;
    DWORD filter = 0;
    HWND window = nullptr;
    UINT message = 0;
    WPARAM token = 0;
    bool firstReadAsked = false;  // set by the thread before `started`

    SRWLOCK lock = SRWLOCK_INIT;
    FolderChanges collected;
    bool posted = false;  // the message is on its way and the changes not yet taken

    alignas(DWORD) BYTE records[kRecordBytes];

    bool valid() const { return stop && arm && started && drop && idle && readDone; }

    bool AskForChanges(OVERLAPPED& overlapped) {
        overlapped = OVERLAPPED{};
        overlapped.hEvent = readDone.get();
        ::ResetEvent(readDone.get());
        return ::ReadDirectoryChangesW(directory.get(), records, kRecordBytes, FALSE, filter, nullptr, &overlapped,
                                       nullptr) != FALSE;
    }

    // Takes the records of a finished read; none at all means the system's buffer ran
    // over and the changes it could not keep are lost.
    void Collect(DWORD bytes, bool lost) {
        FolderChanges changes;
        changes.incomplete = lost || bytes == 0;
        // The last record need not be padded to the structure's size (a one-letter name).
        constexpr DWORD kHeader = offsetof(FILE_NOTIFY_INFORMATION, FileName);
        for (DWORD offset = 0; offset + kHeader <= bytes;) {
            const auto& info = *reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(records + offset);
            if (offset + kHeader + info.FileNameLength > bytes) {
                changes.incomplete = true;
                break;
            }
            if (info.Action == FILE_ACTION_MODIFIED) {
                changes.modified = true;
            } else {
                const bool there = info.Action == FILE_ACTION_ADDED || info.Action == FILE_ACTION_RENAMED_NEW_NAME;
                changes.names.push_back({std::wstring(info.FileName, info.FileNameLength / sizeof(wchar_t)), there});
            }
            if (info.NextEntryOffset == 0) break;
            offset += info.NextEntryOffset;
        }
        Hand(std::move(changes));
    }

    void Hand(FolderChanges changes) {
        if (changes.empty()) return;
        bool post = false;
        {
            const SharedLock hold(lock);
            for (NameChange& change : changes.names) collected.names.push_back(std::move(change));
            collected.modified = collected.modified || changes.modified;
            collected.incomplete = collected.incomplete || changes.incomplete;
            post = !std::exchange(posted, true);
        }
        if (post) ::PostMessageW(window, message, token, 0);
    }

    FolderChanges Take() {
        const SharedLock hold(lock);
        posted = false;
        return std::exchange(collected, FolderChanges{});
    }

    // Reads changes until the watch is dropped or the thread stopped (true: stopped), or
    // a read fails (the watch ends, reported as lost changes).
    bool Watch() {
        OVERLAPPED overlapped;
        firstReadAsked = AskForChanges(overlapped);
        ::SetEvent(started.get());
        if (!firstReadAsked) return false;
        for (;;) {
            const HANDLE events[] = {stop.get(), drop.get(), readDone.get()};
            const DWORD result = ::WaitForMultipleObjects(3, events, FALSE, INFINITE);
            if (result != WAIT_OBJECT_0 + 2) {
                // The buffer and the OVERLAPPED stay in use until the read has ended.
                ::CancelIoEx(directory.get(), &overlapped);
                DWORD ignored = 0;
                ::GetOverlappedResult(directory.get(), &overlapped, &ignored, TRUE);
                return result != WAIT_OBJECT_0 + 1;
            }
            DWORD bytes = 0;
            const bool read = ::GetOverlappedResult(directory.get(), &overlapped, &bytes, FALSE) != FALSE;
            Collect(bytes, !read);
            if (!read) return false;
            if (!AskForChanges(overlapped)) {
                Hand(FolderChanges{{}, false, true});
                return false;
            }
        }
    }
};

DWORD WINAPI FolderWatcher::WatchThread(void* parameter) {
    auto& channel = *static_cast<Channel*>(parameter);
    for (;;) {
        const HANDLE wakeUps[] = {channel.stop.get(), channel.arm.get()};
        if (::WaitForMultipleObjects(2, wakeUps, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 0;
        const bool stopped = channel.Watch();
        // Closed at once, so a pending deletion of the folder can complete.
        channel.directory.reset();
        ::SetEvent(channel.idle.get());
        if (stopped) return 0;
    }
}

FolderWatcher::FolderWatcher() = default;
FolderWatcher::~FolderWatcher() { Stop(); }

bool FolderWatcher::Start(const std::wstring& folder, HWND window, UINT message, WPARAM token, DWORD filter) {
    if (thread_ && folder != folder_) Stop();
    Drop();
    // Others may still rename or delete the folder while it is watched.
    FileHandle directory(::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    if (!directory) {
        Stop();
        return false;
    }
    if (!thread_) {
        auto channel = std::make_unique<Channel>();
        if (!channel->valid()) return false;
        KernelHandle thread(::CreateThread(nullptr, 0, WatchThread, channel.get(), 0, nullptr));
        if (!thread) return false;
        channel_ = std::move(channel);
        thread_ = std::move(thread);
        folder_ = folder;
    }
    channel_->Take();
    ::ResetEvent(channel_->idle.get());
    channel_->directory = std::move(directory);
    channel_->filter = filter;
    channel_->window = window;
    channel_->message = message;
    channel_->token = token;
    ::SetEvent(channel_->arm.get());
    // The system records changes for a handle only from its first read on, so that read
    // is asked for before this returns.
    const HANDLE started[] = {channel_->started.get(), thread_.get()};
    if (::WaitForMultipleObjects(2, started, FALSE, INFINITE) != WAIT_OBJECT_0 || !channel_->firstReadAsked) {
        Stop();
        return false;
    }
    return true;
}

FolderChanges FolderWatcher::TakeChanges() { return channel_ ? channel_->Take() : FolderChanges{}; }

void FolderWatcher::Drop() {
    if (!thread_ || ::WaitForSingleObject(channel_->idle.get(), 0) == WAIT_OBJECT_0) return;
    ::SetEvent(channel_->drop.get());
    // A thread that has ended for any reason holds no watch either.
    const HANDLE done[] = {channel_->idle.get(), thread_.get()};
    ::WaitForMultipleObjects(2, done, FALSE, INFINITE);
    ::ResetEvent(channel_->drop.get());
    channel_->Take();
}

void FolderWatcher::Stop() {
    if (thread_) {
        ::SetEvent(channel_->stop.get());
        ::WaitForSingleObject(thread_.get(), INFINITE);
    }
    thread_.reset();
    channel_.reset();
    folder_.clear();
}

}  // namespace tolvane::shellview
