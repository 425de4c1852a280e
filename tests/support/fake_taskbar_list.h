/*
 * Records taskbar progress calls as text that a test can compare. FakeTaskbarShell owns the call
 * list and the counters, and its factory makes COM objects that hold references to them, so the
 * calls of all its lists land in one vector, in call order. A list destroys itself when its last
 * reference is released and lowers the shared count then, so the shell has to outlive the lists as
 * well as the factory.
 */
#pragma once
// A stand-in for the shell's taskbar list that writes down the progress calls it gets,
// one line each ("state normal", "value 3/7"), and every other call as unexpected.

#include <windows.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "common/com.h"

namespace tolvane::testing {

class FakeTaskbarList final : public ITaskbarList3 {
public:
    // Calls for any window but window are marked "(other window)"; alive counts the
    // lists not yet released.
    FakeTaskbarList(HWND window, std::vector<std::string>& calls, int& alive)
        : window_(window), calls_(calls), alive_(alive) {
        ++alive_;
    }

    // The accepted interfaces form one inheritance chain, so the same pointer serves for each.
    // Success adds a reference the caller must release; a refusal clears out, as COM requires.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid != IID_IUnknown && iid != IID_ITaskbarList && iid != IID_ITaskbarList2 && iid != IID_ITaskbarList3) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Keeps the new count in a local because the members are gone after delete this.
        const ULONG left = --references_;
        if (left == 0) {
            --alive_;
            delete this;
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE SetProgressValue(HWND window, ULONGLONG done, ULONGLONG total) override {
        calls_.push_back(Prefix(window) + "value " + std::to_string(done) + "/" + std::to_string(total));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgressState(HWND window, TBPFLAG state) override {
        // Paused and indeterminate states, and combined flags, are written as "other".
        const char* name = state == TBPF_NOPROGRESS ? "none"
                           : state == TBPF_NORMAL   ? "normal"
                           : state == TBPF_ERROR    ? "error"
                                                    : "other";
        calls_.push_back(Prefix(window) + "state " + name);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE HrInit() override { return Unexpected("HrInit"); }
    HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return Unexpected("AddTab"); }
    HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return Unexpected("DeleteTab"); }
    HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return Unexpected("ActivateTab"); }
    HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return Unexpected("SetActiveAlt"); }
    HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, WINBOOL) override { return Unexpected("MarkFullscreen"); }
    HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return Unexpected("RegisterTab"); }
    HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return Unexpected("UnregisterTab"); }
    HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return Unexpected("SetTabOrder"); }
    HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return Unexpected("SetTabActive"); }
    HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return Unexpected("Thumb"); }
    HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override { return Unexpected("Thumb"); }
    HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return Unexpected("Thumb"); }
    HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return Unexpected("SetOverlayIcon"); }
    HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return Unexpected("Tooltip"); }
    HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return Unexpected("SetThumbnailClip"); }

private:
    // Private, so outside code cannot delete a list or put one on the stack; its life ends through
    // Release.
    ~FakeTaskbarList() = default;

    std::string Prefix(HWND window) const { return window == window_ ? "" : "(other window) "; }

    // Records the call before failing it, so it shows up in calls even if the caller ignores the
    // result. The three thumb bar methods share one name there.
    HRESULT Unexpected(const char* method) {
        calls_.push_back(std::string("unexpected ") + method);
        return E_NOTIMPL;
    }

    HWND window_;
    std::vector<std::string>& calls_;
    int& alive_;
    // The creator holds the first reference, without an AddRef.
    ULONG references_ = 1;
};

// Hands out fake taskbar lists on request; all of them write into calls.
class FakeTaskbarShell {
public:
    explicit FakeTaskbarShell(HWND window = nullptr) : window(window) {}

    HWND window;  // the window the calls are meant for
    std::vector<std::string> calls;
    // Only grows, while alive falls again: two lists made and one released leave created at 2 and
    // alive at 1.
    int created = 0;
    int alive = 0;

    // For a TaskbarProgress: the shell must outlive it.
    auto Factory() {
        // Reads window at each request, so a change to it affects the lists made afterwards, not
        // the earlier ones.
        return [this] {
            ++created;
            return ComPtr<ITaskbarList3>(new FakeTaskbarList(window, calls, alive));
        };
    }
};

}  // namespace tolvane::testing
