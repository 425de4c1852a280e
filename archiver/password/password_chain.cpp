/*
 * Hands out passwords one at a time: the caller takes one from Next, tries it, reports through
 * Opened and asks again, until one opens the entry or Next gives nothing and Stop tells why.
 * EndEntry ends the turn, and the following Next starts a new one. Candidates wait in queue_, and
 * the prompt is reached only when that is empty and the remembered ones have had their turn.
 * SkipArchive and Cancel hold for the chain's life, while NoneOpens is cleared for the next entry.
 */
#include "archiver/password/password_chain.h"

#include <algorithm>

namespace tolvane::archiver::password {
namespace {

bool Contains(const std::vector<std::wstring>& list, const std::wstring& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

PasswordChain::PasswordChain(std::wstring archive, std::optional<std::wstring> commandLine, PasswordStore* store,
                             PasswordPrompt* prompt)
    : archive_(std::move(archive)), commandLine_(std::move(commandLine)), store_(store), prompt_(prompt) {}

void PasswordChain::StartEntry(const std::wstring& entry) {
    entry_ = entry;
    tried_.clear();
    queue_ = opening_;
    if (commandLine_) queue_.push_back(*commandLine_);
    rememberedQueued_ = false;
    // After a turn whose password opened its entry wrongly, the first prompt of this one already
    // says so.
    promptedWrong_ = wronglyOpened_;
    wronglyOpened_ = false;
    if (stop_ == PasswordStop::NoneOpens) stop_ = PasswordStop::None;
}

std::optional<std::wstring> PasswordChain::Next(const std::wstring& entry) {
    if (stop_ == PasswordStop::SkipArchive || stop_ == PasswordStop::Cancel) return std::nullopt;
    if (!entry_) StartEntry(entry);
    for (;;) {
        while (!queue_.empty()) {
            std::wstring candidate = std::move(queue_.front());
            queue_.erase(queue_.begin());
            // A password both in opening_ and on the command line is handed out once. Prompt
            // answers are not entered in tried_, so the user may type any password again.
            if (Contains(tried_, candidate)) continue;
            tried_.push_back(candidate);
            last_ = candidate;
            lastFromPrompt_ = false;
            return candidate;
        }
        if (rememberedQueued_) return Ask();
        QueueRemembered();
    }
}

// The store is read once per archive, and only when the passwords before it do not open an
// entry: with a -s password that opens them all it is never read (it decrypts what it
// holds, which costs more than opening a small entry).
void PasswordChain::QueueRemembered() {
    // Set even when there is nothing to add; otherwise the loop in Next would never get to the
    // prompt.
    rememberedQueued_ = true;
    if (store_ && !remembered_) remembered_ = store_->Load();
    if (remembered_) queue_.insert(queue_.end(), remembered_->begin(), remembered_->end());
}

std::optional<std::wstring> PasswordChain::Ask() {
    if (!prompt_) {
        stop_ = PasswordStop::NoneOpens;
        return std::nullopt;
    }
    PromptRequest request{archive_, *entry_, promptedWrong_, [this] {
                              if (store_) store_->ForgetAll();
                              // An empty list, not an empty optional, which would make the next
                              // entry read the store again.
                              remembered_ = std::vector<std::wstring>();
                          }};
    const PromptAnswer answer = prompt_->Ask(request);
    if (answer.action == PromptAnswer::Unavailable) {
        // A prompt that could not be shown is not tried again for later entries.
        prompt_ = nullptr;
        stop_ = PasswordStop::NoneOpens;
        return std::nullopt;
    }
    if (answer.action != PromptAnswer::Ok) {
        stop_ = answer.action == PromptAnswer::SkipArchive ? PasswordStop::SkipArchive : PasswordStop::Cancel;
        return std::nullopt;
    }
    last_ = answer.password;
    lastFromPrompt_ = true;
    rememberLast_ = answer.remember;
    return answer.password;
}

void PasswordChain::Opened(bool opened) {
    if (!opened) {
        if (lastFromPrompt_) promptedWrong_ = true;
        return;
    }
    // Moves the password to the front without doubling it: with a, b in the list, b opening an
    // entry gives b, a.
    std::erase(opening_, last_);
    opening_.insert(opening_.begin(), last_);
    if (lastFromPrompt_ && rememberLast_ && store_ && !(remembered_ && Contains(*remembered_, last_))) {
        store_->Add(last_);
        // Keeps the loaded list in step with the store, which is not read again.
        if (remembered_) remembered_->insert(remembered_->begin(), last_);
    }
    lastFromPrompt_ = false;
}

// The next call is for the next turn, even of an entry of the same name.
void PasswordChain::EndEntry() { entry_.reset(); }

void PasswordChain::OpenedWrongly() { wronglyOpened_ = true; }

}  // namespace tolvane::archiver::password
