#pragma once
// Holds a named mutex, shared between processes, for as long as it lives. An abandoned
// mutex (its holder killed while holding it) is taken over. When the mutex cannot be made
// or the wait runs out, nothing is held and the caller goes on without it.

#include <windows.h>

#include <string>

#include "common/handles.h"

namespace tolvane {

class MutexLock {
public:
    MutexLock(const std::wstring& name, DWORD timeoutMs) : mutex_(::CreateMutexW(nullptr, FALSE, name.c_str())) {
        if (!mutex_) return;
        const DWORD waited = ::WaitForSingleObject(mutex_.get(), timeoutMs);
        held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
    ~MutexLock() {
        if (held_) ::ReleaseMutex(mutex_.get());
    }

private:
    KernelHandle mutex_;
    bool held_ = false;
};

}  // namespace tolvane
