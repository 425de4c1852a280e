#pragma once

#include <windows.h>

namespace tolvane {

// Sets the process's error mode to exactly the given flags for its lifetime (the flags in
// force before are replaced, not added to), then puts back the mode that was in force.
class ErrorModeScope {
public:
    explicit ErrorModeScope(UINT mode) : saved_(::SetErrorMode(mode)) {}
    ErrorModeScope(const ErrorModeScope&) = delete;
    ErrorModeScope& operator=(const ErrorModeScope&) = delete;
    ~ErrorModeScope() { ::SetErrorMode(saved_); }

private:
    UINT saved_;
};

}  // namespace tolvane
