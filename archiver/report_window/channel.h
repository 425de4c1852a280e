#pragma once
// The names that make "one report window per user and desktop": the window's class and
// the mutex that lets only one archiver start a window at a time. Both hold the user's
// SID and the desktop's name; the mutex lives in the session's Local\ namespace.
//
// TOLVANE_REPORT_CHANNEL, when set, is appended to both, so tests keep windows of their
// own apart from the user's and from each other's.

#include <string>

namespace tolvane::archiver::report_window {

struct Channel {
    std::wstring windowClass;
    std::wstring startMutex;
    std::wstring logMutex;
};

Channel ThisUsersChannel();

}  // namespace tolvane::archiver::report_window
