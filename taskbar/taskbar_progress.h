#pragma once
// A run's progress on the main window's taskbar button, through the shell's taskbar list
// (ITaskbarList3). Where the system has none, nothing is shown and nothing fails.

#include <windows.h>
#include <shobjidl.h>

#include <functional>

#include "common/com.h"
#include "extraction/run_progress.h"

namespace tolvane {

class TaskbarProgress final : public RunProgress {
public:
    // Gives a ready taskbar list, or an empty pointer when there is none.
    using ListFactory = std::function<ComPtr<ITaskbarList3>()>;

    TaskbarProgress();  // the system's taskbar list
    explicit TaskbarProgress(ListFactory factory);
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    // The message the shell sends a window once its taskbar button exists.
    static UINT ButtonCreatedMessage();
    // Lets that message reach the window also when the program runs elevated and the
    // shell does not.
    static void AcceptButtonCreated(HWND window);
    // The window's button exists, for the first time or again after Explorer restarted:
    // takes a fresh taskbar list and puts back what is being shown.
    void ButtonCreated(HWND window);

    void ShowProgress(size_t done, size_t total) override;
    void ShowStartFailure() override;
    void ClearProgress() override;

private:
    void SetState(TBPFLAG state);

    ListFactory factory_;
    HWND window_ = nullptr;
    ComPtr<ITaskbarList3> list_;
    // What is being shown, kept without a list too so a later button gets it.
    TBPFLAG state_ = TBPF_NOPROGRESS;
    size_t done_ = 0;
    size_t total_ = 0;
};

// The shell's taskbar list, initialised; empty when the system has none.
ComPtr<ITaskbarList3> SystemTaskbarList();

}  // namespace tolvane
