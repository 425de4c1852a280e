// The order passwords are tried in, and how often a person is asked, through the password
// source seam: a store and a prompt of the test's own, and an "archive" whose entries each
// open with one password.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>

#include "archiver/password/password_chain.h"

namespace tolvane::unpack {
namespace {

class MemoryStore final : public PasswordStore {
public:
    std::vector<std::wstring> passwords;
    std::vector<std::wstring> Load() override { return passwords; }
    void Add(const std::wstring& password) override {
        std::erase(passwords, password);
        passwords.insert(passwords.begin(), password);
    }
    void ForgetAll() override { passwords.clear(); }
};

// Gives its answers in turn and keeps what it was asked.
class ScriptedPrompt final : public PasswordPrompt {
public:
    std::deque<PromptAnswer> answers;
    std::vector<PromptRequest> asked;
    bool pressForget = false;  // presses "Forget remembered passwords" before answering
    PromptAnswer Ask(const PromptRequest& request) override {
        asked.push_back(request);
        if (pressForget) request.forgetRemembered();
        if (answers.empty()) return {PromptAnswer::Cancel, {}, false};
        PromptAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

PromptAnswer Typed(const std::wstring& password, bool remember = false) {
    return {PromptAnswer::Ok, password, remember};
}

// Asks the chain for passwords for each entry until one opens it, as the zip reader does;
// gives the passwords tried, per entry.
std::vector<std::vector<std::wstring>> Open(PasswordChain& chain,
                                            const std::vector<std::pair<std::wstring, std::wstring>>& entries) {
    std::vector<std::vector<std::wstring>> tried;
    for (const auto& [entry, password] : entries) {
        tried.emplace_back();
        while (const std::optional<std::wstring> next = chain.Next(entry)) {
            tried.back().push_back(*next);
            chain.Opened(*next == password);
            if (*next == password) break;
        }
    }
    return tried;
}

using Tries = std::vector<std::vector<std::wstring>>;

TEST(PasswordChain, TriesTheCommandLineThenRememberedThenAsks) {
    MemoryStore store;
    store.passwords = {L"r1", L"r2"};
    ScriptedPrompt prompt;
    prompt.answers = {Typed(L"typed")};
    PasswordChain chain(L"C:\\in\\a.zip", L"given", &store, &prompt);
    EXPECT_EQ(Open(chain, {{L"one.txt", L"typed"}}), (Tries{{L"given", L"r1", L"r2", L"typed"}}));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].archive, L"C:\\in\\a.zip");
    EXPECT_EQ(prompt.asked[0].entry, L"one.txt");
    EXPECT_FALSE(prompt.asked[0].lastWasWrong);
    EXPECT_EQ(chain.Stop(), PasswordStop::None);
}

TEST(PasswordChain, AsksOncePerArchiveAndAgainOnlyForAnEntryThePasswordDoesNotOpen) {
    MemoryStore store;
    ScriptedPrompt prompt;
    prompt.answers = {Typed(L"first"), Typed(L"second")};
    PasswordChain chain(L"a.zip", std::nullopt, &store, &prompt);
    const Tries tries = Open(chain, {{L"1", L"first"}, {L"2", L"first"}, {L"3", L"second"}, {L"4", L"first"}});
    // The password that opened the last entry is tried first; each is tried once per entry.
    EXPECT_EQ(tries, (Tries{{L"first"}, {L"first"}, {L"first", L"second"}, {L"second", L"first"}}));
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[1].entry, L"3");
    EXPECT_FALSE(prompt.asked[1].lastWasWrong);  // not wrong: a new entry wants another password
}

TEST(PasswordChain, EntriesOfOneNameAreOpenedEachInTurn) {
    ScriptedPrompt prompt;
    prompt.answers = {Typed(L"first"), Typed(L"second")};
    PasswordChain chain(L"a.zip", std::nullopt, nullptr, &prompt);
    EXPECT_EQ(Open(chain, {{L"same.txt", L"first"}, {L"same.txt", L"second"}}),
              (Tries{{L"first"}, {L"first", L"second"}}));
    EXPECT_FALSE(prompt.asked[1].lastWasWrong);
}

TEST(PasswordChain, AWrongAnswerAsksAgainAndSaysSo) {
    ScriptedPrompt prompt;
    prompt.answers = {Typed(L"oops"), Typed(L"right")};
    PasswordChain chain(L"a.zip", std::nullopt, nullptr, &prompt);
    EXPECT_EQ(Open(chain, {{L"1", L"right"}}), (Tries{{L"oops", L"right"}}));
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_FALSE(prompt.asked[0].lastWasWrong);
    EXPECT_TRUE(prompt.asked[1].lastWasWrong);
}

TEST(PasswordChain, RemembersATypedPasswordOnlyWhenAskedToAndOnceItOpened) {
    struct Case {
        const char* name;
        std::deque<PromptAnswer> answers;
        std::vector<std::wstring> stored;
    };
    const Case cases[] = {
        {"remember, opens", {Typed(L"right", true)}, {L"right", L"old"}},
        {"not asked to", {Typed(L"right", false)}, {L"old"}},
        {"remember, wrong, then right without", {Typed(L"wrong", true), Typed(L"right", false)}, {L"old"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStore store;
        store.passwords = {L"old"};
        ScriptedPrompt prompt;
        prompt.answers = c.answers;
        PasswordChain chain(L"a.zip", std::nullopt, &store, &prompt);
        Open(chain, {{L"1", L"right"}});
        EXPECT_EQ(store.passwords, c.stored);
    }
}

TEST(PasswordChain, SkipAndCancelEndTheArchiveWithoutAskingAgain) {
    struct Case {
        PromptAnswer::Action action;
        PasswordStop stop;
    };
    for (const Case c : {Case{PromptAnswer::SkipArchive, PasswordStop::SkipArchive},
                         Case{PromptAnswer::Cancel, PasswordStop::Cancel}}) {
        SCOPED_TRACE(static_cast<int>(c.action));
        ScriptedPrompt prompt;
        prompt.answers = {{c.action, {}, false}, Typed(L"never asked for")};
        PasswordChain chain(L"a.zip", L"given", nullptr, &prompt);
        EXPECT_EQ(Open(chain, {{L"1", L"x"}, {L"2", L"given"}}), (Tries{{L"given"}, {}}));
        EXPECT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(chain.Stop(), c.stop);
    }
}

TEST(PasswordChain, WithNobodyToAskGivesUpOnAnEntryNoKnownPasswordOpensAndGoesOn) {
    MemoryStore store;
    store.passwords = {L"r"};
    PasswordChain chain(L"a.zip", L"given", &store, nullptr);
    EXPECT_EQ(Open(chain, {{L"1", L"r"}, {L"2", L"x"}}), (Tries{{L"given", L"r"}, {L"r", L"given"}}));
    EXPECT_EQ(chain.Stop(), PasswordStop::NoneOpens);
    EXPECT_EQ(Open(chain, {{L"3", L"given"}}), (Tries{{L"r", L"given"}}));
    EXPECT_EQ(chain.Stop(), PasswordStop::None);
}

TEST(PasswordChain, APromptThatCannotBeShownIsAsNobodyToAsk) {
    ScriptedPrompt prompt;
    prompt.answers = {{PromptAnswer::Unavailable, {}, false}, Typed(L"never asked for")};
    PasswordChain chain(L"a.zip", L"given", nullptr, &prompt);
    EXPECT_EQ(Open(chain, {{L"1", L"x"}, {L"2", L"given"}, {L"3", L"y"}}), (Tries{{L"given"}, {L"given"}, {L"given"}}));
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(chain.Stop(), PasswordStop::NoneOpens);
}

TEST(PasswordChain, ForgettingEmptiesTheStoreAndStopsTryingThem) {
    MemoryStore store;
    store.passwords = {L"r1"};
    ScriptedPrompt prompt;
    prompt.pressForget = true;
    prompt.answers = {Typed(L"typed"), Typed(L"other")};
    PasswordChain chain(L"a.zip", std::nullopt, &store, &prompt);
    EXPECT_EQ(Open(chain, {{L"1", L"typed"}, {L"2", L"other"}}), (Tries{{L"r1", L"typed"}, {L"typed", L"other"}}));
    EXPECT_TRUE(store.passwords.empty());
}

}  // namespace
}  // namespace tolvane::unpack
