#include "archiver/crypto/cng_status.h"

#include <cstdio>

namespace tolvane::unpack {
namespace {

// ntdll's message table holds the texts of NTSTATUS codes; FormatMessage finds them
// only when told to look there. Wine's ntdll has no such table, hence the number.
std::wstring StatusText(NTSTATUS status) {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    wchar_t* buffer = nullptr;
    const DWORD length =
        ntdll ? ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 ntdll, static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr)
              : 0;
    std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    wchar_t code[16];
    std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(status));
    return text.empty() ? L"status " + std::wstring(code) : text + L" (" + code + L")";
}

}  // namespace

UnpackError CngFailure(const std::wstring& what, NTSTATUS status) {
    return UnpackError(what + L": " + StatusText(status));
}

}  // namespace tolvane::unpack
