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

#include "archiver/password/password_chain.h"
#include "archiver/tests/sandbox.h"
#include "archiver/unpack/unpack.h"

namespace tolvane::unpack {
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
class UnexpectedPrompt final : public PasswordPrompt {
public:
    PromptAnswer Ask(const PromptRequest& request) override {
        ADD_FAILURE() << "asked for a password for " << tolvane::Utf8(request.entry);
        return {PromptAnswer::Cancel, {}, false};
    }
};

// A prompt that gives its answers in turn and keeps what it was asked.
class ScriptedPrompt final : public PasswordPrompt {
public:
    explicit ScriptedPrompt(std::vector<std::wstring> answers) : answers_(std::move(answers)) {}
    std::vector<PromptRequest> asked;
    PromptAnswer Ask(const PromptRequest& request) override {
        asked.push_back(request);
        if (asked.size() > answers_.size()) return {PromptAnswer::Cancel, {}, false};
        return {PromptAnswer::Ok, answers_[asked.size() - 1], false};
    }

private:
    std::vector<std::wstring> answers_;
};

// prompt: null for nobody to ask (as with -q).
Report UnpackWith(const std::wstring& archive, const std::wstring& folder, std::optional<std::wstring> password,
                  PasswordPrompt* prompt) {
    PasswordChain chain(archive, std::move(password), nullptr, prompt);
    UnpackOptions options;
    options.passwords = &chain;
    return Unpack(archive, folder, options);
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
    EXPECT_EQ(report.problems[0].text, expected.text);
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
            EXPECT_EQ(problem.kind, ProblemKind::EntrySkipped) << tolvane::Utf8(problem.Line());
            EXPECT_EQ(problem.text, L"is encrypted, and no password given opens it; not extracted");
        }
        EXPECT_EQ(Snapshot(out.path()), expected);
    }
}

// Certificates, ciphers other than AES and an entry without its 0x0017 field are refused
// from the central directory alone: nobody is asked for a password they could not use.
// When the field says AES with a password but the decryption header before the data says
// otherwise, the header has the last word.
TEST(StrongEncryption, FormsNotReadAreRefusedClearly) {
    const std::wstring certificates =
        L"is encrypted for certificate holders (PKWARE's strong encryption), which is not supported; not extracted";
    const std::wstring notAes = L"uses PKWARE's strong encryption with a cipher other than AES (3DES, RC2, RC4 or "
                                L"another), which is not supported; not extracted";
    struct Case {
        const wchar_t* archive;
        ProblemKind kind;
        std::wstring text;
    };
    const Case cases[] = {
        {L"certificates", ProblemKind::EntrySkipped, certificates},
        {L"certificates-or-password", ProblemKind::EntrySkipped, certificates},
        {L"3des", ProblemKind::EntrySkipped, notAes},
        {L"rc2", ProblemKind::EntrySkipped, notAes},
        {L"rc4", ProblemKind::EntrySkipped, notAes},
        {L"no-field", ProblemKind::EntrySkipped, L"uses an encryption that is not supported; not extracted"},
        {L"header-says-3des", ProblemKind::EntryFailed,
         L"its encryption header names a cipher other than AES, which is not supported"},
        {L"header-says-certificates", ProblemKind::EntryFailed,
         L"its encryption header asks for certificates, which are not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tolvane::Utf8(c.archive));
        ExpectOneProblemAndNoFile(c.archive, {c.kind, L"secret.txt", c.text});
    }
}

// Whatever fails after the header, the entry's file is never put in place.
TEST(StrongEncryption, ACutHeaderOrDamagedDataLeavesNoFile) {
    const std::wstring cutShort = L"its encryption header is cut short";
    const std::wstring padding = L"its encrypted data is damaged or cut short (its padding is wrong); not extracted";
    struct Case {
        const wchar_t* archive;
        const wchar_t* entry;
        std::wstring text;
    };
    const Case cases[] = {
        {L"cut-in-iv-size", L"secret.txt", cutShort},
        {L"cut-in-iv", L"secret.txt", cutShort},
        {L"cut-in-header-size", L"secret.txt", cutShort},
        {L"cut-in-random-data", L"secret.txt", cutShort},
        {L"cut-in-check-data", L"secret.txt", cutShort},
        {L"data-not-whole-blocks", L"secret.txt", padding},
        {L"damaged-padding", L"block.bin", padding},
        {L"damaged-data", L"random.bin",
         L"its CRC does not match: the password is wrong or the data damaged; not extracted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tolvane::Utf8(c.archive));
        ExpectOneProblemAndNoFile(c.archive, {ProblemKind::EntryFailed, c.entry, c.text});
    }
}

TEST(StrongEncryption, AnEncryptedCentralDirectoryRefusesTheArchive) {
    TempDir out;
    UnexpectedPrompt prompt;
    const Report report = UnpackWith(Fixture(L"libarchive-header.zip"), out.path(), kLibarchivePassword, &prompt);
    EXPECT_TRUE(report.inputRefused);
    ASSERT_EQ(report.problems.size(), 1u) << testing::ProblemsText(report);
    EXPECT_EQ(report.problems[0].text, L"its directory is encrypted (PKWARE's central directory encryption), which "
                                       L"is not supported; nothing extracted");
    EXPECT_TRUE(Snapshot(out.path()).empty());
}

}  // namespace
}  // namespace tolvane::unpack
