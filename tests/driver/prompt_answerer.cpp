#include "tests/driver/prompt_answerer.h"

#include "tests/support/gui_support.h"

namespace tolvane::testing {
namespace {

constexpr int kPasswordEdit = 203;  // IDC_PASSWORD_EDIT of the archiver's dialog
constexpr int kRemember = 204;      // IDC_PASSWORD_REMEMBER
constexpr DWORD kTickMs = 50;

BOOL CALLBACK MatchPrompt(HWND window, LPARAM param) {
    wchar_t className[16] = {};
    ::GetClassNameW(window, className, 16);
    if (std::wstring(className) == L"#32770" && ::IsWindowVisible(window) && WindowText(window) == L"Password needed") {
        *reinterpret_cast<HWND*>(param) = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindPrompt() {
    HWND found = nullptr;
    ::EnumWindows(MatchPrompt, reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace

PromptAnswerer::PromptAnswerer(std::wstring password)
    : password_(std::move(password)), stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), thread_([this] { Run(); }) {}

PromptAnswerer::~PromptAnswerer() { Stop(); }

void PromptAnswerer::Stop() {
    ::SetEvent(stop_.get());
    if (thread_.joinable()) thread_.join();
}

// Checks for a prompt every tick until told to stop; each prompt is answered once, then
// awaited until it has gone.
void PromptAnswerer::Run() {
    while (::WaitForSingleObject(stop_.get(), kTickMs) == WAIT_TIMEOUT) {
        const HWND prompt = FindPrompt();
        if (!prompt) continue;
        if (::GetForegroundWindow() == prompt) ++inForeground_;
        // WM_SETTEXT and WM_COMMAND reach the other process's dialog as sent messages.
        ::SendMessageTimeoutW(::GetDlgItem(prompt, kPasswordEdit), WM_SETTEXT, 0,
                              reinterpret_cast<LPARAM>(password_.c_str()), SMTO_NORMAL, 10000, nullptr);
        // Remembered, as a user with a batch of archives under one password does: the
        // archiver started for the next archive tries it in silence.
        ::SendMessageTimeoutW(::GetDlgItem(prompt, kRemember), BM_SETCHECK, BST_CHECKED, 0, SMTO_NORMAL, 10000, nullptr);
        ::SendMessageTimeoutW(prompt, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0, SMTO_NORMAL, 10000, nullptr);
        ++answered_;
        while (::IsWindow(prompt) && ::WaitForSingleObject(stop_.get(), kTickMs) == WAIT_TIMEOUT) {
        }
    }
}

}  // namespace tolvane::testing
