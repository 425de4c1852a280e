// Password-protected archives made by 7-Zip, libarchive and Info-ZIP (make-encrypted-
// fixtures.sh), unpacked through the zip reader with passwords from the password chain:
// byte for byte with the right password; with a wrong one no file and no temporary file.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <deque>

#include "archiver/input/extract_input.h"
#include "archiver/password/password_chain.h"
#include "archiver/tests/failure_kind.h"
#include "archiver/tests/password_doubles.h"
#include "archiver/tests/sandbox.h"

namespace tolvane::archiver {
namespace {

using testing::ScriptedPrompt;
using testing::Snapshot;
using testing::Tree;
using tolvane::testing::TempDir;

const std::wstring kPassword = L"Secret pass";

std::wstring FixtureDir() {
    const char* dir = std::getenv("TOLVANE_ENCRYPTED_FIXTURES");
    return dir ? testing::WinePathOf(dir) : std::wstring();
}

std::wstring Fixture(const std::wstring& name) { return FixtureDir() + L"\\" + name; }

Report UnpackWith(const std::wstring& archive, const std::wstring& folder, std::optional<std::wstring> password,
                  password::PasswordPrompt* prompt = nullptr) {
    password::PasswordChain chain(archive, std::move(password), nullptr, prompt);
    ExtractOptions options;
    options.passwords = &chain;
    return input::ExtractInput(archive, folder, options);
}

TEST(EncryptedArchives, RealToolsArchivesUnpackByteForByteWithThePassword) {
    ASSERT_FALSE(FixtureDir().empty()) << "TOLVANE_ENCRYPTED_FIXTURES is not set";
    const Tree expected = Snapshot(Fixture(L"originals"));
    ASSERT_EQ(expected.size(), 6u);  // five files and a folder
    struct Case {
        const wchar_t* archive;
        std::wstring password;
    };
    const Case cases[] = {
        {L"7zz-ZipCrypto-Copy.zip", kPassword},
        {L"7zz-ZipCrypto-Deflate.zip", kPassword},
        {L"7zz-AES128-Copy.zip", kPassword},
        {L"7zz-AES128-Deflate.zip", kPassword},
        {L"7zz-AES192-Copy.zip", kPassword},
        {L"7zz-AES192-Deflate.zip", kPassword},
        {L"7zz-AES256-Copy.zip", kPassword},
        {L"7zz-AES256-Deflate.zip", kPassword},
        {L"7zz-AES256-Deflate64.zip", kPassword},
        {L"7zz-ZipCrypto-Deflate64.zip", kPassword},
        {L"bsdtar-AES256.zip", kPassword},     // AE-1 with a CRC for the larger files, AE-2 for the small
        {L"bsdtar-ZipCrypto.zip", kPassword},  // data descriptors: the check byte is the time's
        {L"infozip-ZipCrypto.zip", kPassword},
        {L"bsdtar-AES256-utf8.zip", L"p\u20acssw\u2295rd \u00fcn\u00efcode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tolvane::Utf8(c.archive));
        TempDir out;
        const Report report = UnpackWith(Fixture(c.archive), out.path(), c.password);
        EXPECT_TRUE(report.Clean()) << testing::ProblemsText(report);
        EXPECT_EQ(Snapshot(out.path()), expected);
    }
}

// The first line of the fixture file beside archive with this extension.
std::wstring FirstLineBeside(const std::wstring& archive, const std::wstring& extension) {
    const std::string text = tolvane::testing::ReadBytes(Fixture(archive.substr(0, archive.size() - 4) + extension));
    return tolvane::testing::Wide(text.substr(0, text.find('\n')));
}

TEST(EncryptedArchives, AWrongPasswordLeavesNoFileAndNoTemporaryFile) {
    for (const wchar_t* archive : {L"7zz-ZipCrypto-Deflate.zip", L"7zz-AES128-Copy.zip", L"infozip-ZipCrypto.zip"}) {
        SCOPED_TRACE(tolvane::Utf8(archive));
        TempDir out;
        // One that passes none of the entries' checks (make-password-fixtures.py).
        const Report report = UnpackWith(Fixture(archive), out.path(), FirstLineBeside(archive, L".nonopening"));
        EXPECT_EQ(report.extracted, 0u);
        // The folder entry of 7-Zip's archives is made; no file is.
        for (const auto& [path, contents] : Snapshot(out.path())) EXPECT_EQ(path.back(), L'\\') << tolvane::Utf8(path);
        ASSERT_FALSE(report.problems.empty());
        for (const Problem& problem : report.problems) {
            EXPECT_EQ(problem.kind, ProblemKind::EntrySkipped);
            EXPECT_EQ(problem.failure.kind, FailureKind::NoPasswordOpens);
        }
    }
}

// A wrong password passes the traditional check byte 1 time in 256, and AES's verifier
// 1 in 65536; then the CRC or the HMAC must keep the file from being put in place. The
// damage here is a flipped byte of encrypted data: to the reader the same as such a password.
TEST(EncryptedArchives, DataThatFailsItsCrcOrHmacAfterDecryptionGivesNoFile) {
    struct Case {
        const wchar_t* archive;
        const wchar_t* entry;
        FailureKind kind;
    };
    const Case cases[] = {
        {L"7zz-ZipCrypto-Copy.zip", L"random.bin", FailureKind::CrcMismatchDecrypted},
        // AE-2, stored: no CRC at all; only the HMAC sees it.
        {L"7zz-AES256-Copy.zip", L"random.bin", FailureKind::AuthenticationFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tolvane::Utf8(c.archive));
        std::string bytes = tolvane::testing::ReadBytes(Fixture(c.archive));
        // Its first appearance is its local header's name; its data follows soon after.
        const size_t name = bytes.find("random.bin");
        ASSERT_NE(name, std::string::npos);
        bytes[name + 1000] ^= 0x55;
        TempDir dir;
        const std::wstring archive = dir / L"damaged.zip";
        tolvane::testing::WriteBytes(archive, bytes);
        const std::wstring out = dir / L"out";
        tolvane::testing::MakeDir(out);
        const Report report = UnpackWith(archive, out, kPassword);
        ASSERT_EQ(report.problems.size(), 1u) << testing::ProblemsText(report);
        EXPECT_EQ(report.problems[0].entry, c.entry);
        EXPECT_EQ(report.problems[0].failure.kind, c.kind);
        const Tree left = Snapshot(out);
        EXPECT_EQ(left.count(c.entry), 0u);
        for (const auto& [path, contents] : left)
            EXPECT_EQ(path.find(L".part"), std::wstring::npos) << tolvane::Utf8(path);
    }
}

TEST(EncryptedArchives, AsksOnceAndAgainOnlyForTheEntryThePasswordDoesNotOpen) {
    ScriptedPrompt prompt;
    prompt.answers = {{password::PromptAnswer::Ok, L"wrong", false},
                      {password::PromptAnswer::Ok, L"first one", false},
                      {password::PromptAnswer::Ok, L"second one", false}};
    TempDir out;
    const Report report = UnpackWith(Fixture(L"two-passwords.zip"), out.path(), std::nullopt, &prompt);
    EXPECT_TRUE(report.Clean()) << testing::ProblemsText(report);
    EXPECT_EQ(report.extracted, 4u);
    ASSERT_EQ(prompt.asked.size(), 3u);
    EXPECT_EQ(prompt.asked[0].entry, L"random.bin");
    EXPECT_FALSE(prompt.asked[0].lastWasWrong);
    EXPECT_EQ(prompt.asked[1].entry, L"random.bin");
    EXPECT_TRUE(prompt.asked[1].lastWasWrong);
    EXPECT_EQ(prompt.asked[2].entry, L"tiny.txt");
    EXPECT_FALSE(prompt.asked[2].lastWasWrong);
    const Tree originals = Snapshot(Fixture(L"originals"));
    EXPECT_EQ(Snapshot(out.path()), (Tree{{L"empty.txt", originals.at(L"empty.txt")},
                                          {L"random.bin", originals.at(L"random.bin")},
                                          {L"text.txt", originals.at(L"text.txt")},
                                          {L"tiny.txt", originals.at(L"tiny.txt")}}));
}

// Passwords are checked ahead on later AES entries, side by side; the prompt must still see
// the entries one at a time, and only the first entry each password opens.
TEST(EncryptedArchives, ManyEntriesAskOncePerPasswordInTheirOrder) {
    struct Case {
        const wchar_t* name;
        std::optional<std::wstring> commandLine;
        std::deque<password::PromptAnswer> answers;
        std::vector<wchar_t> askedFor;  // the first letter of each entry the prompt is asked for
    };
    const Case cases[] = {
        {L"both typed",
         std::nullopt,
         {{password::PromptAnswer::Ok, L"first one", false}, {password::PromptAnswer::Ok, L"second one", false}},
         {L'a', L'b'}},
        {L"the first given, the second typed",
         L"first one",
         {{password::PromptAnswer::Ok, L"second one", false}},
         {L'b'}},
        // A wrong answer on the second password's first entry: asked there again.
        {L"a wrong answer between",
         L"first one",
         {{password::PromptAnswer::Ok, L"wrong", false}, {password::PromptAnswer::Ok, L"second one", false}},
         {L'b', L'b'}},
    };
    const Tree expected = Snapshot(Fixture(L"many"));
    ASSERT_EQ(expected.size(), 80u);
    for (const Case& c : cases) {
        SCOPED_TRACE(tolvane::Utf8(c.name));
        ScriptedPrompt prompt;
        prompt.answers = c.answers;
        TempDir out;
        const Report report = UnpackWith(Fixture(L"many-aes.zip"), out.path(), c.commandLine, &prompt);
        EXPECT_TRUE(report.Clean()) << testing::ProblemsText(report);
        EXPECT_EQ(Snapshot(out.path()), expected);
        ASSERT_EQ(prompt.asked.size(), c.askedFor.size());
        for (size_t i = 0; i < c.askedFor.size(); ++i) {
            EXPECT_EQ(prompt.asked[i].entry.front(), c.askedFor[i]) << tolvane::Utf8(prompt.asked[i].entry);
            // The first entry of its letter: the names count up from 00 in the archive's order.
            EXPECT_EQ(prompt.asked[i].entry.substr(1), L"00.txt");
        }
    }
}

// a.txt's sizes are cut to 5 bytes, too few for its 12-byte encryption header; b.txt is
// whole. However a.txt ends, b.txt's turn starts afresh: the same password opens it, and
// a prompt asks about b.txt, not a.txt.
TEST(EncryptedArchives, AnEntryCutBeforeItsEncryptionHeaderEndsLeavesTheNextOneItsPasswords) {
    struct Case {
        const char* label;
        std::optional<std::wstring> given;
        std::deque<password::PromptAnswer> answers;
        std::vector<std::wstring> askedFor;
    };
    const password::PromptAnswer good{password::PromptAnswer::Ok, L"GoodPw1", false};
    const Case cases[] = {
        {"-s, nobody to ask", L"GoodPw1", {}, {}},
        {"asked for each", std::nullopt, {good, good}, {L"a.txt", L"b.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedPrompt prompt;
        prompt.answers = c.answers;
        TempDir out;
        const Report report =
            UnpackWith(Fixture(L"cut.zip"), out.path(), c.given, c.answers.empty() ? nullptr : &prompt);
        ASSERT_EQ(report.problems.size(), 1u) << testing::ProblemsText(report);
        EXPECT_EQ(report.problems[0].entry, L"a.txt");
        EXPECT_EQ(report.problems[0].failure.kind, FailureKind::EncryptionHeaderCutShort);
        EXPECT_EQ(report.extracted, 1u);
        EXPECT_EQ(Snapshot(out.path()),
                  (Tree{{L"b.txt", tolvane::testing::ReadBytes(Fixture(L"password-expected\\b.txt"))}}));
        std::vector<std::wstring> askedFor;
        for (const password::PromptRequest& request : prompt.asked) {
            askedFor.push_back(request.entry);
            EXPECT_FALSE(request.lastWasWrong);
        }
        EXPECT_EQ(askedFor, c.askedFor);
    }
}

// Two wrong passwords that pass secret.txt's check byte (found by make-password-fixtures.py).
std::vector<std::wstring> Colliding(const std::wstring& archive) {
    const std::string text = tolvane::testing::ReadBytes(Fixture(archive.substr(0, archive.size() - 4) + L".wrong"));
    std::vector<std::wstring> passwords;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        passwords.push_back(tolvane::testing::Wide(text.substr(at, end - at)));
    EXPECT_EQ(passwords.size(), 2u);
    return passwords;
}

// A wrong password passes ZipCrypto's check byte 1 time in 256; the data it decrypts then
// fails its CRC (stored) or its method's rules (deflated). Then the entry is opened once
// more, that password ruled out: with the next known password, or by asking, saying the
// last one was wrong. One more turn at most: a second such password is the entry's end.
TEST(EncryptedArchives, AWrongPasswordPastTheCheckByteGetsOneMoreTurn) {
    for (const wchar_t* archive : {L"collide-Copy.zip", L"collide-Deflate.zip"}) {
        const std::vector<std::wstring> wrong = Colliding(archive);
        ASSERT_EQ(wrong.size(), 2u);
        const password::PromptAnswer good{password::PromptAnswer::Ok, L"GoodPw1", false};
        const password::PromptAnswer wrong1{password::PromptAnswer::Ok, wrong[0], false};
        const password::PromptAnswer wrong2{password::PromptAnswer::Ok, wrong[1], false};
        struct Case {
            const char* label;
            std::optional<std::wstring> given;
            bool prompt;
            std::deque<password::PromptAnswer> answers;
            size_t asked;
            bool opens;
        };
        const Case cases[] = {
            {"typed wrong, asked again", std::nullopt, true, {wrong1, good}, 2, true},
            {"-s wrong, asked", wrong[0], true, {good}, 1, true},
            {"typed wrong twice: no third question", std::nullopt, true, {wrong1, wrong2, good}, 2, false},
            {"-s wrong, nobody to ask", wrong[0], false, {}, 0, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(tolvane::Utf8(archive) + ": " + c.label);
            ScriptedPrompt prompt;
            prompt.answers = c.answers;
            TempDir out;
            const Report report = UnpackWith(Fixture(archive), out.path(), c.given, c.prompt ? &prompt : nullptr);
            ASSERT_EQ(prompt.asked.size(), c.asked);
            for (size_t i = 0; i < prompt.asked.size(); ++i) {
                EXPECT_EQ(prompt.asked[i].entry, L"secret.txt");
                // The first question of a turn says the last password was wrong only after one was.
                EXPECT_EQ(prompt.asked[i].lastWasWrong, i > 0 || c.given.has_value()) << i;
            }
            if (c.opens) {
                EXPECT_TRUE(report.Clean()) << testing::ProblemsText(report);
                const std::string secret = tolvane::testing::ReadBytes(Fixture(L"password-expected\\secret.txt"));
                EXPECT_EQ(Snapshot(out.path()), (Tree{{L"secret.txt", secret}}));
            } else {
                ASSERT_EQ(report.problems.size(), 1u) << testing::ProblemsText(report);
                EXPECT_EQ(report.problems[0].kind, ProblemKind::EntryFailed);
                EXPECT_EQ(report.problems[0].entry, L"secret.txt");
                if (std::wstring(archive) == L"collide-Copy.zip") {
                    EXPECT_EQ(report.problems[0].failure.kind, FailureKind::CrcMismatchDecrypted);
                }
                EXPECT_EQ(Snapshot(out.path()), Tree{});
            }
        }
    }
}

TEST(EncryptedArchives, SkipKeepsThePlainEntriesAndCancelExtractsNothing) {
    for (const password::PromptAnswer::Action action :
         {password::PromptAnswer::SkipArchive, password::PromptAnswer::Cancel}) {
        SCOPED_TRACE(static_cast<int>(action));
        ScriptedPrompt prompt;
        prompt.answers = {{action, {}, false}};
        TempDir out;
        const Report report = UnpackWith(Fixture(L"two-passwords.zip"), out.path(), std::nullopt, &prompt);
        EXPECT_EQ(prompt.asked.size(), 1u);
        if (action == password::PromptAnswer::SkipArchive) {
            EXPECT_EQ(Snapshot(out.path()), (Tree{{L"empty.txt", ""}}));
            EXPECT_FALSE(report.inputRefused);
            EXPECT_EQ(report.problems.size(), 3u) << testing::ProblemsText(report);
            for (const Problem& problem : report.problems)
                EXPECT_EQ(problem.failure.kind, FailureKind::SkippedAtPrompt);
        } else {
            EXPECT_TRUE(Snapshot(out.path()).empty());
            EXPECT_TRUE(report.inputRefused);
            EXPECT_EQ(report.problems.back().failure.kind, FailureKind::PromptCancelled);
        }
    }
}

}  // namespace
}  // namespace tolvane::archiver
