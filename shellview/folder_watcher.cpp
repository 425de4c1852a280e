#include "shellview/folder_watcher.h"

namespace tolvane::shellview {

// What the watcher and its thread share. The watch fields are written by the watcher only
// while `idle` is set, and read by the thread only between `arm` and setting `idle`.
struct FolderWatcher::Channel {
    KernelHandle stop{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};    // the thread ends
    KernelHandle arm{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};    // a watch is ready
    KernelHandle drop{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};    // give the watch up
    KernelHandle idle{::CreateEventW(nullptr, TRUE, TRUE, nullptr)};     // no watch held
    ChangeNotificationHandle change;
    HWND window = nullptr;
    UINT message = 0;
    WPARAM token = 0;

    bool valid() const { return stop && arm && drop && idle; }
};

DWORD WINAPI FolderWatcher::WatchThread(void* parameter) {
    auto& channel = *static_cast<Channel*>(parameter);
    for (;;) {
        const HANDLE wakeUps[] = {channel.stop.get(), channel.arm.get()};
        if (::WaitForMultipleObjects(2, wakeUps, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 0;
        const HANDLE events[] = {channel.stop.get(), channel.drop.get(), channel.change.get()};
        const DWORD result = ::WaitForMultipleObjects(3, events, FALSE, INFINITE);
        // Closed at once, so the system stops tracking the folder while an archiver may
        // still be writing into it, and a pending deletion of the folder can complete.
        channel.change.reset();
        if (result == WAIT_OBJECT_0 + 2) ::PostMessageW(channel.window, channel.message, channel.token, 0);
        ::SetEvent(channel.idle.get());
        if (result != WAIT_OBJECT_0 + 1 && result != WAIT_OBJECT_0 + 2) return 0;
    }
}

FolderWatcher::FolderWatcher() = default;
FolderWatcher::~FolderWatcher() { Stop(); }

bool FolderWatcher::Start(const std::wstring& folder, HWND window, UINT message, WPARAM token) {
    if (thread_ && folder != folder_) Stop();
    Drop();
    constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                              FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                              FILE_NOTIFY_CHANGE_LAST_WRITE;
    // Made here rather than on the thread, so no change between now and the thread's
    // wait is lost.
    ChangeNotificationHandle change(::FindFirstChangeNotificationW(folder.c_str(), FALSE, kFilter));
    if (!change) {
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
    ::ResetEvent(channel_->idle.get());
    channel_->change = std::move(change);
    channel_->window = window;
    channel_->message = message;
    channel_->token = token;
    ::SetEvent(channel_->arm.get());
    return true;
}

void FolderWatcher::Drop() {
    if (!thread_ || ::WaitForSingleObject(channel_->idle.get(), 0) == WAIT_OBJECT_0) return;
    ::SetEvent(channel_->drop.get());
    // A thread that has ended for any reason holds no watch either.
    const HANDLE done[] = {channel_->idle.get(), thread_.get()};
    ::WaitForMultipleObjects(2, done, FALSE, INFINITE);
    ::ResetEvent(channel_->drop.get());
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
