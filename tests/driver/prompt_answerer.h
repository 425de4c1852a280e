#pragma once
// Answers the archiver's password prompts from another thread while the driver waits for a
// run: whatever process shows "Password needed", the password is typed, "Remember this
// password" ticked and OK pressed.

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/handles.h"

namespace tolvane::testing {

class PromptAnswerer {
public:
    explicit PromptAnswerer(std::wstring password);
    PromptAnswerer(const PromptAnswerer&) = delete;
    PromptAnswerer& operator=(const PromptAnswerer&) = delete;
    ~PromptAnswerer();

    // Ends the answering; then the counts are final.
    void Stop();
    int answered() const { return answered_; }
    int inForeground() const { return inForeground_; }  // prompts that were the foreground window when found

private:
    void Run();

    std::wstring password_;
    KernelHandle stop_;
    std::atomic<int> answered_{0};
    std::atomic<int> inForeground_{0};
    std::thread thread_;
};

}  // namespace tolvane::testing
