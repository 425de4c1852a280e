#pragma once
// How far an extraction run has got: entries of the source folder done against their
// number. The main window shows it on its taskbar button; tests record it.

#include <cstddef>

namespace tolvane {

class RunProgress {
public:
    virtual ~RunProgress() = default;
    // done of total entries; done never exceeds total.
    virtual void ShowProgress(size_t done, size_t total) = 0;
    // An archiver could not be started and its message is up; the next ShowProgress ends
    // this state.
    virtual void ShowStartFailure() = 0;
    // The run has ended.
    virtual void ClearProgress() = 0;
};

}  // namespace tolvane
