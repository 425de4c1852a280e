#pragma once
// A store of remembered passwords and a prompt of the test's own, for the password chain
// and the front end: nothing the machine remembers, and nobody to wait for.

#include <deque>
#include <string>
#include <vector>

#include "archiver/password/password_prompt.h"
#include "archiver/password/password_store.h"

namespace tolvane::archiver::testing {

class MemoryStore final : public password::PasswordStore {
public:
    std::vector<std::wstring> passwords;
    int loads = 0;
    std::vector<std::wstring> Load() override {
        ++loads;
        return passwords;
    }
    void Add(const std::wstring& password) override {
        std::erase(passwords, password);
        passwords.insert(passwords.begin(), password);
    }
    void ForgetAll() override { passwords.clear(); }
};

// Gives its answers in turn and keeps what it was asked; cancels once they run out.
class ScriptedPrompt final : public password::PasswordPrompt {
public:
    std::deque<password::PromptAnswer> answers;
    std::vector<password::PromptRequest> asked;
    bool pressForget = false;  // presses "Forget remembered passwords" before answering
    password::PromptAnswer Ask(const password::PromptRequest& request) override {
        asked.push_back(request);
        if (pressForget) request.forgetRemembered();
        if (answers.empty()) return {password::PromptAnswer::Cancel, {}, false};
        password::PromptAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

inline password::PromptAnswer Typed(const std::wstring& password, bool remember = false) {
    return {password::PromptAnswer::Ok, password, remember};
}

}  // namespace tolvane::archiver::testing
