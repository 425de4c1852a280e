#include <windows.h>

#include <vector>

#include "archiver/password/password_dialog_ids.h"
#include "archiver/password/password_prompt.h"

namespace tolvane::archiver::password {
namespace {

// Posted from WM_INITDIALOG: handled once the dialog is on screen.
constexpr UINT kComeForward = WM_APP + 1;

struct DialogState {
    const PromptRequest* request;
    PromptAnswer answer;
};

std::wstring Introduction(const PromptRequest& request) {
    return request.archive + L" is protected by a password.\r\nPassword for " + request.entry + L":";
}

// The archiver is started minimised and without activation while the user works in another
// program; a dialog that stayed behind would wait unseen. Tolvane calls
// AllowSetForegroundWindow before starting the archiver, so SetForegroundWindow normally
// works; where the system still refuses (the user was typing elsewhere), the taskbar button
// flashes until the dialog is brought up.
void ComeForward(HWND dialog) {
    // The first window shown may take the minimised state the archiver was started with.
    if (::IsIconic(dialog)) ::ShowWindow(dialog, SW_RESTORE);
    if (::SetForegroundWindow(dialog) && ::GetForegroundWindow() == dialog) return;
    FLASHWINFO flash{sizeof flash, dialog, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
    ::FlashWindowEx(&flash);
}

void TakeAnswer(HWND dialog, DialogState& state) {
    const HWND edit = ::GetDlgItem(dialog, IDC_PASSWORD_EDIT);
    std::vector<wchar_t> text(32768);
    const UINT length = ::GetDlgItemTextW(dialog, IDC_PASSWORD_EDIT, text.data(), static_cast<int>(text.size()));
    state.answer.action = PromptAnswer::Ok;
    state.answer.password.assign(text.data(), length);
    state.answer.remember = ::IsDlgButtonChecked(dialog, IDC_PASSWORD_REMEMBER) == BST_CHECKED;
    ::SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
    ::SetWindowTextW(edit, L"");
}

INT_PTR OnInitDialog(HWND dialog, DialogState& state) {
    ::SetDlgItemTextW(dialog, IDC_PASSWORD_WHAT, Introduction(*state.request).c_str());
    if (state.request->lastWasWrong)
        ::SetDlgItemTextW(dialog, IDC_PASSWORD_NOTE, L"That password is wrong. Please try again.");
    if (!state.request->forgetRemembered) ::EnableWindow(::GetDlgItem(dialog, IDC_PASSWORD_FORGET), FALSE);
    ::PostMessageW(dialog, kComeForward, 0, 0);
    ::SetFocus(::GetDlgItem(dialog, IDC_PASSWORD_EDIT));
    return FALSE;  // focus set here
}

INT_PTR OnCommand(HWND dialog, DialogState& state, WORD id) {
    switch (id) {
    case IDOK:
        TakeAnswer(dialog, state);
        ::EndDialog(dialog, IDOK);
        return TRUE;
    case IDC_PASSWORD_SKIP:
        state.answer.action = PromptAnswer::SkipArchive;
        ::EndDialog(dialog, id);
        return TRUE;
    case IDCANCEL:
        state.answer.action = PromptAnswer::Cancel;
        ::EndDialog(dialog, id);
        return TRUE;
    case IDC_PASSWORD_FORGET:
        state.request->forgetRemembered();
        ::SetDlgItemTextW(dialog, IDC_PASSWORD_NOTE, L"Remembered passwords are forgotten.");
        ::EnableWindow(::GetDlgItem(dialog, IDC_PASSWORD_FORGET), FALSE);
        ::SetFocus(::GetDlgItem(dialog, IDC_PASSWORD_EDIT));
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    auto* state = reinterpret_cast<DialogState*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    if (!state) return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(dialog, *state);
    case kComeForward:
        ComeForward(dialog);
        return TRUE;
    case WM_COMMAND:
        return OnCommand(dialog, *state, LOWORD(wParam));
    default:
        return FALSE;
    }
}

class DialogPrompt final : public PasswordPrompt {
public:
    PromptAnswer Ask(const PromptRequest& request) override {
        DialogState state{&request, {}};
        // The template is in the program's own resources (password_dialog.rc).
        const INT_PTR result = ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PASSWORD), nullptr,
                                                 DialogProcedure, reinterpret_cast<LPARAM>(&state));
        if (result <= 0) state.answer.action = PromptAnswer::Unavailable;
        return state.answer;
    }
};

}  // namespace

std::unique_ptr<PasswordPrompt> MakeDialogPrompt() { return std::make_unique<DialogPrompt>(); }

}  // namespace tolvane::archiver::password
