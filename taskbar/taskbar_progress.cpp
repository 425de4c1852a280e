/*
 * Mirrors a run's progress onto a taskbar button, keeping the state and the last value here
 * whether or not a taskbar list exists. The Show and Clear calls update that record and pass it on
 * only once ButtonCreated has obtained a list. ButtonCreated may come late or repeatedly, and each
 * time replays the record to the new list.
 */
#include "taskbar/taskbar_progress.h"

#include <utility>

namespace tolvane {

ComPtr<ITaskbarList3> SystemTaskbarList() {
    ComPtr<ITaskbarList3> list;
    if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                  reinterpret_cast<void**>(list.put()))))
        return {};
    if (FAILED(list->HrInit())) return {};
    return list;
}

TaskbarProgress::TaskbarProgress() : TaskbarProgress(SystemTaskbarList) {}

TaskbarProgress::TaskbarProgress(ListFactory factory) : factory_(std::move(factory)) {}

UINT TaskbarProgress::ButtonCreatedMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
    return message;
}

void TaskbarProgress::AcceptButtonCreated(HWND window) {
    ::ChangeWindowMessageFilterEx(window, ButtonCreatedMessage(), MSGFLT_ALLOW, nullptr);
}

void TaskbarProgress::ButtonCreated(HWND window) {
    window_ = window;
    list_ = factory_();
    if (!list_ || state_ == TBPF_NOPROGRESS) return;
    list_->SetProgressState(window_, state_);
    // A start failure before any progress leaves total_ at 0, so only the state is replayed.
    if (total_ != 0) list_->SetProgressValue(window_, done_, total_);
}

// A value given in the error state keeps that state, so leaving it is explicit.
void TaskbarProgress::ShowProgress(size_t done, size_t total) {
    SetState(TBPF_NORMAL);
    done_ = done;
    total_ = total;
    if (list_) list_->SetProgressValue(window_, done_, total_);
}

void TaskbarProgress::ShowStartFailure() { SetState(TBPF_ERROR); }

void TaskbarProgress::ClearProgress() { SetState(TBPF_NOPROGRESS); }

void TaskbarProgress::SetState(TBPFLAG state) {
    // Repeats are dropped: a thousand progress reports in a row set the normal state once.
    if (state == state_) return;
    state_ = state;
    if (list_) list_->SetProgressState(window_, state_);
}

}  // namespace tolvane
