#pragma once
// Failures inside the core carry their text for the report. Where one is caught decides
// its reach: the extraction loop catches it per entry, Unpack per input.

#include <windows.h>

#include <stdexcept>
#include <string>

#include "common/win_error.h"

namespace tolvane::unpack {

class UnpackError : public std::runtime_error {
public:
    explicit UnpackError(std::wstring text) : std::runtime_error("unpack error"), text_(std::move(text)) {}
    const std::wstring& text() const { return text_; }

private:
    std::wstring text_;
};

// what, a colon and the system's text for code (taken at the Win32 call that failed).
inline UnpackError SystemFailure(const std::wstring& what, DWORD code) {
    return UnpackError(what + L": " + SystemErrorText(code));
}

}  // namespace tolvane::unpack
