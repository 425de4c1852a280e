#pragma once
// A report channel of a test's own (TOLVANE_REPORT_CHANNEL), so its report windows are
// apart from the user's and from other tests'; the windows of other processes it leaves
// are closed, and their processes waited for, when it goes.

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/scoped_env.h"

namespace tolvane::archiver::testing {

class OwnChannel {
public:
    OwnChannel();
    OwnChannel(const OwnChannel&) = delete;
    OwnChannel& operator=(const OwnChannel&) = delete;
    ~OwnChannel();

private:
    static inline int count_ = 0;
    tolvane::testing::ScopedEnv env_;
};

// The report windows of this channel on this desktop.
std::vector<HWND> ReportWindows();

// The button of window with this text, or null.
HWND Button(HWND window, const std::wstring& text);

// Bound for what only takes long when it is broken; a dozen archivers under Wine take a
// few seconds.
constexpr DWORD kBoundMs = 120000;

}  // namespace tolvane::archiver::testing
