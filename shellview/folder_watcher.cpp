#include "shellview/folder_watcher.h"

#include <memory>

namespace tolvane::shellview {

namespace {

// What the thread gets: the change notification, which it closes as soon as it has
// fired (the system then stops tracking the folder for us, while an archiver may still be
// writing into it), and the stop event, which the watcher owns and closes only after
// joining the thread.
struct WatchJob {
    ChangeNotificationHandle change;
    HANDLE stop;
    HWND window;
    UINT message;
    WPARAM token;
};

DWORD WINAPI WatchThread(void* parameter) {
    const std::unique_ptr<WatchJob> job(static_cast<WatchJob*>(parameter));
    const HANDLE handles[] = {job->stop, job->change.get()};
    const DWORD result = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    job->change.reset();
    if (result == WAIT_OBJECT_0 + 1) ::PostMessageW(job->window, job->message, job->token, 0);
    return 0;
}

}  // namespace

bool FolderWatcher::Start(const std::wstring& folder, HWND window, UINT message, WPARAM token) {
    Stop();
    constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                              FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                              FILE_NOTIFY_CHANGE_LAST_WRITE;
    // Made here rather than on the thread, so no change between now and the thread's
    // first wait is lost.
    ChangeNotificationHandle change(::FindFirstChangeNotificationW(folder.c_str(), FALSE, kFilter));
    if (!change) return false;
    KernelHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop) return false;
    auto job = std::make_unique<WatchJob>(WatchJob{std::move(change), stop.get(), window, message, token});
    KernelHandle thread(::CreateThread(nullptr, 0, WatchThread, job.get(), 0, nullptr));
    if (!thread) return false;
    job.release();  // the thread owns it now
    stop_ = std::move(stop);
    thread_ = std::move(thread);
    return true;
}

void FolderWatcher::Stop() {
    if (thread_) {
        ::SetEvent(stop_.get());
        ::WaitForSingleObject(thread_.get(), INFINITE);
    }
    thread_.reset();
    stop_.reset();
}

}  // namespace tolvane::shellview
