// The order passwords are tried in, and how often a person is asked, through the password
// source seam: a store and a prompt of the test's own, and an "archive" whose entries each
// open with one password.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>

#include "archiver/password/password_chain.h"
#include "archiver/tests/password_doubles.h"

namespace tolvane::archiver {
namespace {

using testing::MemoryStore;
using testing::ScriptedPrompt;
using testing::Typed;

// Asks the chain for passwords for each entry until one opens it, as the zip reader does;
// gives the passwords tried, per entry.
std::vector<std::vector<std::wstring>> Open(password::PasswordChain& chain,
                                            const std::vector<std::pair<std::wstring, std::wstring>>& entries) {
    std::vector<std::vector<std::wstring>> tried;
    for (const auto& [entry, password] : entries) {
        tried.emplace_back();
        while (const std::optional<std::wstring> next = chain.Next(entry)) {
            tried.back().push_back(*next);
            chain.Opened(*next == password);
            if (*next == password) break;
        }
        chain.EndEntry();
    }
    return tried;
}

using Tries = std::vector<std::vector<std::wstring>>;

TEST(PasswordChain, TriesTheCommandLineThenRememberedThenAsks) {
    MemoryStore store;
    store.passwords = {L"r1", L"r2"};
    ScriptedPrompt prompt;
    prompt.answers = {Typed(L"typed")};
    password::PasswordChain chain(L"C:\\in\\a.zip", L"given", &store, &prompt);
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
    password::PasswordChain chain(L"a.zip", std::nullopt, &store, &prompt);
    const Tries tries = Open(chain, {{L"1", L"first"}, {L"2", L"first"}, {L"3", L"second"}, {L"4", L"first"}});
    // The password that opened the last entry is tried first; each is tried once per entry.
    EXPECT_EQ(tries, (Tries{{L"first"}, {L"first"}, {L"first", L"second"}, {L"second", L"first"}}));
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[1].entry, L"3");
    EXPECT_FALSE(prompt.asked[1].lastWasWrong);  // not wrong: a new entry wants another password
}

// The store is read at most once per archive, and not at all when the passwords before it
// open every entry.
TEST(PasswordChain, ReadsTheStoreOnceAndOnlyWhenNeeded) {
    struct Case {
        const char* label;
        std::optional<std::wstring> commandLine;
        std::vector<std::pair<std::wstring, std::wstring>> entries;
        Tries tries;
        int loads;
    };
    const Case cases[] = {
        {"the command line opens all", L"given", {{L"1", L"given"}, {L"2", L"given"}}, {{L"given"}, {L"given"}}, 0},
        {"remembered ones open all", std::nullopt, {{L"1", L"r2"}, {L"2", L"r1"}, {L"3", L"r2"}},
         {{L"r1", L"r2"}, {L"r2", L"r1"}, {L"r1", L"r2"}}, 1},
        {"the command line, then a remembered one, then typed", L"given",
         {{L"1", L"given"}, {L"2", L"r1"}, {L"3", L"typed"}, {L"4", L"given"}},
         {{L"given"}, {L"given", L"r1"}, {L"r1", L"given", L"r2", L"typed"}, {L"typed", L"r1", L"given"}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryStore store;
        store.passwords = {L"r1", L"r2"};
        ScriptedPrompt prompt;
        prompt.answers = {Typed(L"typed")};
        password::PasswordChain chain(L"a.zip", c.commandLine, &store, &prompt);
        EXPECT_EQ(Open(chain, c.entries), c.tries);
        EXPECT_EQ(store.loads, c.loads);
    }
}

TEST(PasswordChain, EntriesOfOneNameAreOpenedEachInTurn) {
    ScriptedPrompt prompt;
    prompt.answers = {Typed(L"first"), Typed(L"second")};
    password::PasswordChain chain(L"a.zip", std::nullopt, nullptr, &prompt);
    EXPECT_EQ(Open(chain, {{L"same.txt", L"first"}, {L"same.txt", L"second"}}),
              (Tries{{L"first"}, {L"first", L"second"}}));
    EXPECT_FALSE(prompt.asked[1].lastWasWrong);
}

TEST(PasswordChain, AWrongAnswerAsksAgainAndSaysSo) {
    ScriptedPrompt prompt;
    prompt.answers = {Typed(L"oops"), Typed(L"right")};
    password::PasswordChain chain(L"a.zip", std::nullopt, nullptr, &prompt);
    EXPECT_EQ(Open(chain, {{L"1", L"right"}}), (Tries{{L"oops", L"right"}}));
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_FALSE(prompt.asked[0].lastWasWrong);
    EXPECT_TRUE(prompt.asked[1].lastWasWrong);
}

TEST(PasswordChain, RemembersATypedPasswordOnlyWhenAskedToAndOnceItOpened) {
    struct Case {
        const char* name;
        std::deque<password::PromptAnswer> answers;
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
        password::PasswordChain chain(L"a.zip", std::nullopt, &store, &prompt);
        Open(chain, {{L"1", L"right"}});
        EXPECT_EQ(store.passwords, c.stored);
    }
}

TEST(PasswordChain, SkipAndCancelEndTheArchiveWithoutAskingAgain) {
    struct Case {
        password::PromptAnswer::Action action;
        PasswordStop stop;
    };
    for (const Case c : {Case{password::PromptAnswer::SkipArchive, PasswordStop::SkipArchive},
                         Case{password::PromptAnswer::Cancel, PasswordStop::Cancel}}) {
        SCOPED_TRACE(static_cast<int>(c.action));
        ScriptedPrompt prompt;
        prompt.answers = {{c.action, {}, false}, Typed(L"never asked for")};
        password::PasswordChain chain(L"a.zip", L"given", nullptr, &prompt);
        EXPECT_EQ(Open(chain, {{L"1", L"x"}, {L"2", L"given"}}), (Tries{{L"given"}, {}}));
        EXPECT_EQ(prompt.asked.size(), 1u);
        EXPECT_EQ(chain.Stop(), c.stop);
    }
}

TEST(PasswordChain, WithNobodyToAskGivesUpOnAnEntryNoKnownPasswordOpensAndGoesOn) {
    MemoryStore store;
    store.passwords = {L"r"};
    password::PasswordChain chain(L"a.zip", L"given", &store, nullptr);
    EXPECT_EQ(Open(chain, {{L"1", L"r"}, {L"2", L"x"}}), (Tries{{L"given", L"r"}, {L"r", L"given"}}));
    EXPECT_EQ(chain.Stop(), PasswordStop::NoneOpens);
    EXPECT_EQ(Open(chain, {{L"3", L"given"}}), (Tries{{L"r", L"given"}}));
    EXPECT_EQ(chain.Stop(), PasswordStop::None);
}

TEST(PasswordChain, APromptThatCannotBeShownIsAsNobodyToAsk) {
    ScriptedPrompt prompt;
    prompt.answers = {{password::PromptAnswer::Unavailable, {}, false}, Typed(L"never asked for")};
    password::PasswordChain chain(L"a.zip", L"given", nullptr, &prompt);
    EXPECT_EQ(Open(chain, {{L"1", L"x"}, {L"2", L"given"}, {L"3", L"y"}}), (Tries{{L"given"}, {L"given"}, {L"given"}}));
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(chain.Stop(), PasswordStop::NoneOpens);
}

// The reader ends an entry's turn however it ends: here after one password, as when the
// entry's encryption header is cut short and reading it throws. The next entry's turn
// starts afresh, the command line's password first, and asks about that entry.
TEST(PasswordChain, ATurnEndedWithoutAnAnswerLeavesNothingForTheNextEntry) {
    ScriptedPrompt prompt;
    prompt.answers = {Typed(L"typed")};
    password::PasswordChain chain(L"a.zip", L"given", nullptr, &prompt);
    EXPECT_EQ(chain.Next(L"cut.txt"), L"given");
    chain.EndEntry();
    EXPECT_EQ(Open(chain, {{L"next.txt", L"typed"}}), (Tries{{L"given", L"typed"}}));
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].entry, L"next.txt");
    EXPECT_FALSE(prompt.asked[0].lastWasWrong);
}

// A password that opened an entry and then let through data that failed its checks: the
// entry's next turn tries the known passwords again (the reader rules out the bytes that
// failed) and tells the person asked that the last password was wrong; later turns do not.
TEST(PasswordChain, AfterAPasswordOpenedWronglyThePromptSaysTheLastWasWrong) {
    ScriptedPrompt prompt;
    prompt.answers = {Typed(L"collides"), Typed(L"right"), Typed(L"other")};
    password::PasswordChain chain(L"a.zip", std::nullopt, nullptr, &prompt);
    EXPECT_EQ(Open(chain, {{L"1", L"collides"}}), (Tries{{L"collides"}}));
    chain.OpenedWrongly();
    EXPECT_EQ(Open(chain, {{L"1", L"right"}, {L"2", L"other"}}),
              (Tries{{L"collides", L"right"}, {L"right", L"collides", L"other"}}));
    ASSERT_EQ(prompt.asked.size(), 3u);
    EXPECT_FALSE(prompt.asked[0].lastWasWrong);
    EXPECT_TRUE(prompt.asked[1].lastWasWrong);
    EXPECT_EQ(prompt.asked[1].entry, L"1");
    EXPECT_FALSE(prompt.asked[2].lastWasWrong);
}

TEST(PasswordChain, ForgettingEmptiesTheStoreAndStopsTryingThem) {
    MemoryStore store;
    store.passwords = {L"r1"};
    ScriptedPrompt prompt;
    prompt.pressForget = true;
    prompt.answers = {Typed(L"typed"), Typed(L"other")};
    password::PasswordChain chain(L"a.zip", std::nullopt, &store, &prompt);
    EXPECT_EQ(Open(chain, {{L"1", L"typed"}, {L"2", L"other"}}), (Tries{{L"r1", L"typed"}, {L"typed", L"other"}}));
    EXPECT_TRUE(store.passwords.empty());
}

}  // namespace
}  // namespace tolvane::archiver
