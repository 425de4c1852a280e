// The password dialog, shown for real on this thread and answered by the test once it is on
// screen: a hook sees WM_INITDIALOG return and sets a timer on the dialog, and the timer
// comes only when the dialog's other messages (painting, coming forward) are done.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "archiver/password/password_dialog_ids.h"
#include "archiver/password/password_prompt.h"
#include "tests/support/box_watcher.h"
#include "tests/support/gui_support.h"
#include "tests/support/test_support.h"

namespace tolvane::archiver {
namespace {

using Act = std::function<void(HWND)>;
Act* currentAct = nullptr;  // hook and timer procedures take no context of ours

void CALLBACK OnTimer(HWND dialog, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(dialog, id);
    (*currentAct)(dialog);
}

LRESULT CALLBACK AfterMessage(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_INITDIALOG) ::SetTimer(message->hwnd, 1, 0, OnTimer);
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// Shows the dialog for request and runs act on it once it is up; act must close it.
password::PromptAnswer AskAndAct(const password::PromptRequest& request, Act act) {
    const testing::ExpectedDialog ours(L"Password needed");
    currentAct = &act;
    const HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROCRET, AfterMessage, nullptr, ::GetCurrentThreadId());
    EXPECT_NE(hook, nullptr);
    const password::PromptAnswer answer = password::MakeDialogPrompt()->Ask(request);
    ::UnhookWindowsHookEx(hook);
    currentAct = nullptr;
    return answer;
}

std::wstring ItemText(HWND dialog, int id) {
    wchar_t text[1024] = L"";
    ::GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}

void Click(HWND dialog, int id) { ::SendDlgItemMessageW(dialog, id, BM_CLICK, 0, 0); }

TEST(PasswordDialog, NamesArchiveAndEntryTakesThePasswordAndComesForward) {
    bool forgotten = false;
    const password::PromptRequest request{L"C:\\news\\holiday.zip", L"photos/beach.jpg", true,
                                          [&] { forgotten = true; }};
    const password::PromptAnswer answer = AskAndAct(request, [&](HWND dialog) {
        EXPECT_EQ(::GetForegroundWindow(), dialog);
        const std::wstring what = ItemText(dialog, IDC_PASSWORD_WHAT);
        EXPECT_NE(what.find(L"C:\\news\\holiday.zip"), std::wstring::npos) << tolvane::Utf8(what);
        EXPECT_NE(what.find(L"photos/beach.jpg"), std::wstring::npos) << tolvane::Utf8(what);
        EXPECT_NE(ItemText(dialog, IDC_PASSWORD_NOTE).find(L"wrong"), std::wstring::npos);
        EXPECT_TRUE(::GetWindowLongW(::GetDlgItem(dialog, IDC_PASSWORD_EDIT), GWL_STYLE) & ES_PASSWORD);
        ::SetDlgItemTextW(dialog, IDC_PASSWORD_EDIT, L"s\u00e9same ouvre-toi");
        Click(dialog, IDC_PASSWORD_REMEMBER);
        ::RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        // Wine puts what was painted on the screen when the thread next looks at its queue.
        testing::PumpPending();
        ::CreateDirectoryW((testing::ProgramDir() + L"\\..\\screenshots").c_str(), nullptr);
        EXPECT_TRUE(
            testing::SaveWindowScreenshot(dialog, testing::ProgramDir() + L"\\..\\screenshots\\password_prompt.bmp"));
        Click(dialog, IDC_PASSWORD_FORGET);
        EXPECT_TRUE(forgotten);
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog, IDC_PASSWORD_FORGET)));
        Click(dialog, IDOK);
    });
    EXPECT_EQ(answer.action, password::PromptAnswer::Ok);
    EXPECT_EQ(answer.password, L"s\u00e9same ouvre-toi");
    EXPECT_TRUE(answer.remember);
}

TEST(PasswordDialog, SkipAndCancelSayWhichWithoutAPassword) {
    struct Case {
        int button;
        password::PromptAnswer::Action action;
    };
    for (const Case c : {Case{IDC_PASSWORD_SKIP, password::PromptAnswer::SkipArchive},
                         Case{IDCANCEL, password::PromptAnswer::Cancel}}) {
        SCOPED_TRACE(c.button);
        const password::PromptRequest request{L"a.zip", L"b.txt", false, [] {}};
        const password::PromptAnswer answer = AskAndAct(request, [&](HWND dialog) {
            EXPECT_EQ(ItemText(dialog, IDC_PASSWORD_NOTE), L"");
            ::SetDlgItemTextW(dialog, IDC_PASSWORD_EDIT, L"typed but not given");
            Click(dialog, c.button);
        });
        EXPECT_EQ(answer.action, c.action);
        EXPECT_EQ(answer.password, L"");
    }
}

}  // namespace
}  // namespace tolvane::archiver
