// PKWARE's strong encryption (the password form, AES) through the zip reader, with
// passwords from the password chain: archives of our own writer and libarchive's, each
// unpacked byte for byte as 7zz unpacks it (make-strong-fixtures.py); the forms not read
// refused before anyone is asked for a password; a wrong password, a cut header or
// damaged data leave no file and no temporary file.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "archiver/input/extract_input.h"
#include "archiver/password/password_chain.h"
#include "archiver/tests/sandbox.h"

namespace tolvane::archiver {
namespace {

using testing::Snapshot;
using testing::Tree;
using tolvane::testing::TempDir;

const std::wstring kPassword = L"Strong pass 1";
const std::wstring kLibarchivePassword = L"12345678";

std::wstring FixtureDir() {
    const char* dir = std::getenv("TOLVANE_STRONG_FIXTURES");
    return dir ? testing::WinePathOf(dir) : std::wstring();
}

std::wstring Fixture(const std::wstring& name) { return FixtureDir() + L"\\" + name; }

// A prompt no case here expects to be shown: each question fails the test with what it
// asked, and is answered with Cancel.
class UnexpectedPrompt final : public password::PasswordPrompt {
public:
    password::PromptAnswer Ask(const password::PromptRequest& request) override {
        ADD_FAILURE() << "asked for a password for " << tolvane::Utf8(request.entry);
        return {password::PromptAnswer::Cancel, {}, false};
    }
};

// A prompt that gives its answers in turn and keeps what it was asked.
class ScriptedPrompt final : public password::PasswordPrompt {
public:
    explicit ScriptedPrompt(std::vector<std::wstring> answers) : answers_(std::move(answers)) {}
    std::vector<password::PromptRequest> asked;
    password::PromptAnswer Ask(const password::PromptRequest& request) override {
        asked.push_back(request);
        if (asked.size() > answers_.size()) return {password::PromptAnswer::Cancel, {}, false};
        return {password::PromptAnswer::Ok, answers_[asked.size() - 1], false};
    }

private:
    std::vector<std::wstring> answers_;
};

// prompt: null for nobody to ask (as with -q).
Report UnpackWith(const std::wstring& archive, const std::wstring& folder, std::optional<std::wstring> password,
                  password::PasswordPrompt* prompt) {
    password::PasswordChain chain(archive, std::move(password), nullptr, prompt);
    ExtractOptions options;
    options.passwords = &chain;
    return input::ExtractInput(archive, folder, options);
}

// Unpacked with the right password, the archive gives the one problem and no file, no
// temporary file, and nobody is asked for a password.
void ExpectOneProblemAndNoFile(const wchar_t* archive, const Problem& expected) {
    TempDir out;
    UnexpectedPrompt prompt;
    const Report report = UnpackWith(Fixture(std::wstring(archive) + L".zip"), out.path(), kPassword, &prompt);
    ASSERT_EQ(report.problems.size(), 1u) << testing::ProblemsText(report);
    EXPECT_EQ(report.problems[0].kind, expected.kind);
    EXPECT_EQ(report.problems[0].entry, expected.entry);
    EXPECT_EQ(report.problems[0].failure.kind, expected.failure.kind);
    EXPECT_TRUE(Snapshot(out.path()).empty()) << "files or temporary files left";
}

TEST(StrongEncryption, UnpacksByteForByteAs7zzDoes) {
    ASSERT_FALSE(FixtureDir().empty()) << "TOLVANE_STRONG_FIXTURES is not set";
    struct Case {
        const wchar_t* archive;
        const std::wstring& password;
    };
    const Case cases[] = {
        {L"aes128", kPassword},
        {L"aes192", kPassword},
        {L"aes256", kPassword},
        {L"aes256-iv-from-crc", kPassword},   // no IV stored: made of the CRC and the size
        {L"aes128-small-header", kPassword},  // one block of random data, one of check data
        {L"libarchive-data", kLibarchivePassword},
        {L"libarchive-partially", kLibarchivePassword},  // one entry encrypted, one not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tolvane::Utf8(c.archive));
        const Tree expected = Snapshot(Fixture(std::wstring(c.archive) + L".7zz"));
        ASSERT_FALSE(expected.empty());
        TempDir out;
        UnexpectedPrompt prompt;
        const Report report = UnpackWith(Fixture(std::wstring(c.archive) + L".zip"), out.path(), c.password, &prompt);
        EXPECT_TRUE(report.Clean()) << testing::ProblemsText(report);
        EXPECT_EQ(Snapshot(out.path()), expected);
    }
}

// The password is asked for once and opens every entry; a wrong answer is turned away at
// the check data and asked again, saying so.
TEST(StrongEncryption, TheChainAsksOnceForAllEntriesAndAgainAfterAWrongAnswer) {
    ScriptedPrompt prompt({L"not it", kPassword});
    TempDir out;
    const Report report = UnpackWith(Fixture(L"aes256.zip"), out.path(), std::nullopt, &prompt);
    EXPECT_TRUE(report.Clean()) << testing::ProblemsText(report);
    EXPECT_EQ(Snapshot(out.path()), Snapshot(Fixture(L"aes256.7zz")));
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_FALSE(prompt.asked[0].lastWasWrong);
    EXPECT_TRUE(prompt.asked[1].lastWasWrong);
    EXPECT_EQ(prompt.asked[1].entry, prompt.asked[0].entry);
}

// A wrong password fails the padding of the random data (and the check data's CRC); an
// archive whose check data does not match its CRC turns the right password away too, so
// the check is made and not left to the padding. 7zz says "Wrong password" to each.
TEST(StrongEncryption, APasswordTheCheckTurnsAwayLeavesNoFile) {
    struct Case {
        const wchar_t* archive;
        std::wstring password;
        std::vector<std::wstring> plain;  // the entries not encrypted, which are unpacked
    };
    const Case cases[] = {
        {L"aes128", L"wrong", {L"plain.txt"}},
        {L"aes256-iv-from-crc", L"wrong", {L"plain.txt"}},
        {L"libarchive-partially", L"1234567", {L"bar.txt"}},
        {L"check-value-wrong", kPassword, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tolvane::Utf8(c.archive));
        Tree expected;
        if (!c.plain.empty()) {
            const Tree all = Snapshot(Fixture(std::wstring(c.archive) + L".7zz"));
            for (const std::wstring& name : c.plain) expected[name] = all.at(name);
        }
        TempDir out;
        const Report report = UnpackWith(Fixture(std::wstring(c.archive) + L".zip"), out.path(), c.password, nullptr);
        ASSERT_FALSE(report.problems.empty());
        for (const Problem& problem : report.problems) {
            EXPECT_EQ(problem.kind, ProblemKind::EntrySkipped) << testing::ProblemsText(report);
            EXPECT_EQ(problem.failure.kind, FailureKind::NoPasswordOpens);
        }
        EXPECT_EQ(Snapshot(out.path()), expected);
    }
}

// Certificates, ciphers other than AES and an entry without its 0x0017 field are refused
// from the central directory alone: nobody is asked for a password they could not use.
// When the field says AES with a password but the decryption header before the data says
// otherwise, the header has the last word.
TEST(StrongEncryption, FormsNotReadAreRefusedClearly) {
    struct Case {
        const wchar_t* archive;
        ProblemKind kind;
        FailureKind failure;
    };
    const Case cases[] = {
        {L"certificates", ProblemKind::EntrySkipped, FailureKind::StrongForCertificates},
        {L"certificates-or-password", ProblemKind::EntrySkipped, FailureKind::StrongForCertificates},
        {L"3des", ProblemKind::EntrySkipped, FailureKind::StrongWithoutAes},
        {L"rc2", ProblemKind::EntrySkipped, FailureKind::StrongWithoutAes},
        {L"rc4", ProblemKind::EntrySkipped, FailureKind::StrongWithoutAes},
        {L"no-field", ProblemKind::EntrySkipped, FailureKind::UnknownEncryption},
        {L"header-says-3des", ProblemKind::EntryFailed, FailureKind::StrongHeaderNotAes},
        {L"header-says-certificates", ProblemKind::EntryFailed, FailureKind::StrongHeaderCertificates},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tolvane::Utf8(c.archive));
        ExpectOneProblemAndNoFile(c.archive, {c.kind, L"secret.txt", {.kind = c.failure}});
    }
}

// Whatever fails after the header, the entry's file is never put in place.
TEST(StrongEncryption, ACutHeaderOrDamagedDataLeavesNoFile) {
    const FailureKind cutShort = FailureKind::EncryptionHeaderCutShort;
    const FailureKind padding = FailureKind::EncryptedDataDamaged;
    struct Case {
        const wchar_t* archive;
        const wchar_t* entry;
        FailureKind failure;
    };
    const Case cases[] = {
        {L"cut-in-iv-size", L"secret.txt", cutShort},
        {L"cut-in-iv", L"secret.txt", cutShort},
        {L"cut-in-header-size", L"secret.txt", cutShort},
        {L"cut-in-random-data", L"secret.txt", cutShort},
        {L"cut-in-check-data", L"secret.txt", cutShort},
        {L"data-not-whole-blocks", L"secret.txt", padding},
        {L"damaged-padding", L"block.bin", padding},
        {L"damaged-data", L"random.bin", FailureKind::CrcMismatchDecrypted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tolvane::Utf8(c.archive));
        ExpectOneProblemAndNoFile(c.archive, {ProblemKind::EntryFailed, c.entry, {.kind = c.failure}});
    }
}

TEST(StrongEncryption, AnEncryptedCentralDirectoryRefusesTheArchive) {
    TempDir out;
    UnexpectedPrompt prompt;
    const Report report = UnpackWith(Fixture(L"libarchive-header.zip"), out.path(), kLibarchivePassword, &prompt);
    EXPECT_TRUE(report.inputRefused);
    ASSERT_EQ(report.problems.size(), 1u) << testing::ProblemsText(report);
    EXPECT_EQ(report.problems[0].failure.kind, FailureKind::DirectoryEncrypted);
    EXPECT_TRUE(Snapshot(out.path()).empty());
}

}  // namespace
}  // namespace tolvane::archiver
