#pragma once
// The order passwords are tried in, for one archive: those that opened an entry of it
// before (the latest first), the command line's -s password, the remembered ones (all in
// silence), then the prompt, again and again, saying when the last answer was wrong, until
// one opens the entry or the user skips or cancels. So an archive with one password asks
// once, and only an entry the known passwords do not open asks again.

#include <optional>
#include <string>
#include <vector>

#include "archiver/base/password_source.h"
#include "archiver/password/password_prompt.h"
#include "archiver/password/password_store.h"

namespace tolvane::archiver::password {

class PasswordChain final : public PasswordSource {
public:
    // store and prompt may be null (no remembered passwords; nobody to ask, as with -q).
    PasswordChain(std::wstring archive, std::optional<std::wstring> commandLine, PasswordStore* store,
                  PasswordPrompt* prompt);

    std::optional<std::wstring> Next(const std::wstring& entry) override;
    void Opened(bool opened) override;
    void EndEntry() override;
    void OpenedWrongly() override;
    PasswordStop Stop() const override { return stop_; }

private:
    void StartEntry(const std::wstring& entry);
    void QueueRemembered();
    std::optional<std::wstring> Ask();

    std::wstring archive_;
    std::optional<std::wstring> commandLine_;
    PasswordStore* store_;
    PasswordPrompt* prompt_;
    std::optional<std::vector<std::wstring>> remembered_;  // loaded when first needed

    std::vector<std::wstring> opening_;  // passwords that opened an entry here, latest first
    std::optional<std::wstring> entry_;  // the entry being opened; empty between entries
    std::vector<std::wstring> queue_;    // still to try on this entry, in order
    bool rememberedQueued_ = false;      // the remembered passwords are in queue_ or tried
    std::vector<std::wstring> tried_;    // tried on this entry
    std::wstring last_;
    bool lastFromPrompt_ = false;
    bool rememberLast_ = false;
    bool promptedWrong_ = false;
    bool wronglyOpened_ = false;  // the next turn follows a password that opened its entry wrongly
    PasswordStop stop_ = PasswordStop::None;
};

}  // namespace tolvane::archiver::password
