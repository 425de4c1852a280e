#pragma once
// COM for the program's own use: an interface pointer that owns its reference, and COM
// started for a thread for as long as an object lives.

#include <windows.h>
#include <objbase.h>

#include <utility>

namespace tolvane {

// A COM interface pointer that releases its reference.
template <typename Interface>
class ComPtr {
public:
    ComPtr() = default;
    explicit ComPtr(Interface* p) : ptr_(p) {}
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        reset(std::exchange(other.ptr_, nullptr));
        return *this;
    }
    ~ComPtr() { reset(); }

    Interface* get() const { return ptr_; }
    Interface* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    // For out-parameters: releases what is held and gives the slot to fill.
    Interface** put() {
        reset();
        return &ptr_;
    }
    void reset(Interface* p = nullptr) {
        if (ptr_) ptr_->Release();
        ptr_ = p;
    }

private:
    Interface* ptr_ = nullptr;
};

// COM for the current thread, for as long as the object lives.
class ComInit {
public:
    explicit ComInit(DWORD model = COINIT_APARTMENTTHREADED)
        : ok_(SUCCEEDED(::CoInitializeEx(nullptr, model))) {}
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;
    ~ComInit() {
        if (ok_) ::CoUninitialize();
    }

private:
    bool ok_;
};

}  // namespace tolvane
