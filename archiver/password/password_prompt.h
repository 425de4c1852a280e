#pragma once
// Asking a person for an archive's password: the interface the password chain asks, and
// the archiver's own dialog behind it.

#include <functional>
#include <memory>
#include <string>

namespace tolvane::archiver::password {

struct PromptRequest {
    std::wstring archive;
    std::wstring entry;
    bool lastWasWrong = false;               // the password given before did not open the entry
    std::function<void()> forgetRemembered;  // the "Forget remembered passwords" button
};

struct PromptAnswer {
    // Unavailable: the prompt could not be shown (no desktop, no dialog template); as if
    // there were nobody to ask.
    enum Action { Ok, SkipArchive, Cancel, Unavailable } action = Cancel;
    std::wstring password;  // with Ok
    bool remember = false;  // with Ok: keep it once it has opened an entry
};

class PasswordPrompt {
public:
    virtual ~PasswordPrompt() = default;
    virtual PromptAnswer Ask(const PromptRequest& request) = 0;
};

// The archiver's password dialog (archiver.rc). It comes to the foreground even when the
// archiver was started minimised behind another program's window, else flashes its
// taskbar button.
std::unique_ptr<PasswordPrompt> MakeDialogPrompt();

}  // namespace tolvane::archiver::password
