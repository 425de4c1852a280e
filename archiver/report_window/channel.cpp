#include "archiver/report_window/channel.h"

#include <windows.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "common/handles.h"

namespace tolvane::archiver::report_window {
namespace {

std::wstring UserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return L"nouser";
    const KernelHandle owned(token);
    // The first call is expected to fail and only fills in the size needed.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return L"nouser";
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return L"nouser";
    const std::wstring sid = text;
    ::LocalFree(text);
    return sid;
}

std::wstring DesktopName() {
    wchar_t name[256] = {};
    DWORD needed = 0;
    if (!::GetUserObjectInformationW(::GetThreadDesktop(::GetCurrentThreadId()), UOI_NAME, name, sizeof name - 2,
                                     &needed))
        return L"desktop";
    return name;
}

std::wstring EnvironmentSuffix() {
    wchar_t value[64] = {};
    const DWORD length =
        ::GetEnvironmentVariableW(L"TOLVANE_REPORT_CHANNEL", value, static_cast<DWORD>(std::size(value)));
    return length > 0 && length < std::size(value) ? L"." + std::wstring(value, length) : std::wstring();
}

// Kernel object names take no backslash after the namespace's.
std::wstring WithoutBackslashes(std::wstring text) {
    for (wchar_t& c : text)
        if (c == L'\\') c = L'_';
    return text;
}

}  // namespace

Channel ThisUsersChannel() {
    const std::wstring user = WithoutBackslashes(UserSid() + EnvironmentSuffix());
    const std::wstring both = WithoutBackslashes(UserSid() + L"." + DesktopName() + EnvironmentSuffix());
    return {L"TolvaneReports." + both, L"Local\\TolvaneReportsStart." + both, L"Local\\TolvaneReportLog." + user};
}

}  // namespace tolvane::archiver::report_window
