// tolvane_archiver.exe run as Tolvane runs it, as a child process in a fresh working folder:
// archives and messages made by the real tools (see make-fixtures.sh) must come out byte
// for byte, and exit codes and the quiet report must say what happened.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "archiver/output/entry_name.h"
#include "archiver/program/failure_text.h"
#include "archiver/program/front_end.h"
#include "archiver/tests/child_program.h"
#include "archiver/tests/sandbox.h"
#include "archiver/tests/zip_builder.h"
#include "common/handles.h"

namespace tolvane::archiver {
namespace {

using testing::ChildResult;
using testing::RunUnpack;
using testing::Snapshot;
using testing::Tree;
using tolvane::testing::TempDir;
using tolvane::testing::Utf8;

std::wstring FixtureDir() {
    const char* dir = std::getenv("TOLVANE_ARCHIVER_FIXTURES");
    return dir ? testing::WinePathOf(dir) : std::wstring();
}

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

struct FixtureCase {
    const wchar_t* input;
    const wchar_t* expected;  // folder of the fixtures holding what must come out
};

TEST(ProgramTest, RealToolArchivesAndMessagesUnpackByteForByte) {
    ASSERT_FALSE(FixtureDir().empty()) << "TOLVANE_ARCHIVER_FIXTURES is not set";
    const FixtureCase cases[] = {
        {L"infozip.zip", L"originals"},
        {L"infozip-stored.zip", L"originals"},
        {L"infozip-zip64.zip", L"originals"},
        {L"infozip-comment.zip", L"originals"},
        {L"infozip-sfx.zip", L"originals"},
        {L"infozip-sfx-adjusted.zip", L"originals"},
        {L"infozip-cp437.zip", L"cp437-expected"},
        {L"python.zip", L"originals"},
        {L"python-stream.zip", L"originals"},
        {L"python-zip64.zip", L"originals"},
        {L"python-unicode.zip", L"unicode-expected"},
        {L"7zip-deflate64.zip", L"originals"},
        {L"7zip-deflate64-far.zip", L"deflate64-expected"},
        {L"own-old-methods.zip", L"old-methods-expected"},
        {L"news-lf.nws", L"uu-expected"},
        {L"news-crlf.nws", L"uu-expected"},
        {L"news-cr.nws", L"uu-expected"},
    };
    for (const FixtureCase& row : cases) {
        SCOPED_TRACE(Utf8(row.input));
        const Tree expected = Snapshot(FixtureDir() + L"\\" + row.expected);
        ASSERT_FALSE(expected.empty());
        TempDir out;
        const ChildResult result = RunUnpack(L"-min -e -o -q " + Quoted(FixtureDir() + L"\\" + row.input), out.path());
        EXPECT_EQ(result.exitCode, 0u) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(Snapshot(out.path()), expected);
    }
}

TEST(ProgramTest, InfoZipTimesAreRestored) {
    TempDir out;
    const ChildResult result = RunUnpack(L"-min -e -o -q " + Quoted(FixtureDir() + L"\\infozip.zip"), out.path());
    ASSERT_EQ(result.exitCode, 0u) << result.err;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(::GetFileAttributesExW((out / L"dated.txt").c_str(), GetFileExInfoStandard, &data));
    SYSTEMTIME utc{};
    ASSERT_TRUE(::FileTimeToSystemTime(&data.ftLastWriteTime, &utc));
    EXPECT_EQ(std::vector<int>({utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond}),
              std::vector<int>({2001, 2, 3, 4, 5, 6}));
}

// Every compression method and both ciphers through the program, run as Tolvane runs it:
// each zip of the library-backed methods (make-codec-fixtures.py: bzip2, LZMA, Zstandard,
// xz, PPMd) and each password-protected zip (make-encrypted-fixtures.sh: traditional and
// AES, the password given with -s) unpacked by a run of its own. With the test above, which
// has stored, deflate, deflate64, shrink and implode, this is every method the archiver
// reads, as the shipped program reads it: the 32-bit build's own proof of its decoders,
// the compression libraries as compiled for it, and its cipher calls into bcrypt.dll.
TEST(ProgramTest, EveryMethodAndCipherUnpacksByteForByte) {
    const char* codecDir = std::getenv("TOLVANE_CODEC_FIXTURES");
    const char* encryptedDir = std::getenv("TOLVANE_ENCRYPTED_FIXTURES");
    ASSERT_NE(codecDir, nullptr) << "TOLVANE_CODEC_FIXTURES is not set";
    ASSERT_NE(encryptedDir, nullptr) << "TOLVANE_ENCRYPTED_FIXTURES is not set";
    const std::wstring codecs = testing::WinePathOf(codecDir);
    const std::wstring encrypted = testing::WinePathOf(encryptedDir);
    const Tree codecOriginals = Snapshot(codecs + L"\\originals");
    const Tree encryptedOriginals = Snapshot(encrypted + L"\\originals");
    ASSERT_FALSE(codecOriginals.empty());
    ASSERT_FALSE(encryptedOriginals.empty());

    struct MethodCase {
        std::wstring archive;
        std::wstring password;  // empty: none
        const Tree* originals;  // what its entries are copies of
        std::size_t entries;    // how many come out at least
    };
    std::vector<MethodCase> cases;
    for (const std::wstring& name : tolvane::testing::ListDir(codecs)) {
        if (name.ends_with(L".zip")) cases.push_back({codecs + L"\\" + name, L"", &codecOriginals, 3});
    }
    ASSERT_GE(cases.size(), 5u) << "one zip of each library-backed method at least";
    const std::wstring password = L"Secret pass";
    for (const wchar_t* name :
         {L"7zz-ZipCrypto-Copy.zip", L"7zz-ZipCrypto-Deflate.zip", L"7zz-ZipCrypto-Deflate64.zip",
          L"7zz-AES128-Copy.zip", L"7zz-AES128-Deflate.zip", L"7zz-AES192-Copy.zip", L"7zz-AES192-Deflate.zip",
          L"7zz-AES256-Copy.zip", L"7zz-AES256-Deflate.zip", L"7zz-AES256-Deflate64.zip", L"bsdtar-AES256.zip",
          L"bsdtar-ZipCrypto.zip", L"infozip-ZipCrypto.zip"}) {
        cases.push_back({encrypted + L"\\" + name, password, &encryptedOriginals, encryptedOriginals.size()});
    }
    // The password beyond ASCII goes from the wide command line to the key as UTF-8 bytes.
    cases.push_back({encrypted + L"\\bsdtar-AES256-utf8.zip", L"p\u20acssw\u2295rd \u00fcn\u00efcode",
                     &encryptedOriginals, encryptedOriginals.size()});

    for (const MethodCase& row : cases) {
        SCOPED_TRACE(Utf8(row.archive));
        TempDir out;
        const std::wstring switches = row.password.empty() ? L"" : Quoted(L"-s" + row.password) + L" ";
        const ChildResult result = RunUnpack(L"-min -e -o -q " + switches + Quoted(row.archive), out.path());
        EXPECT_EQ(result.exitCode, 0u) << result.err;
        EXPECT_EQ(result.err, "");
        const Tree inside = Snapshot(out.path());
        EXPECT_GE(inside.size(), row.entries);
        for (const auto& [path, contents] : inside) {
            SCOPED_TRACE(Utf8(path));
            ASSERT_TRUE(row.originals->contains(path));
            EXPECT_TRUE(row.originals->at(path) == contents);
        }
    }
}

// Text as standard error carries it.
std::string Words(const std::wstring& text) { return tolvane::testing::Utf8(text); }

// An entry's line of the report as the program words it.
std::string EntryLine(const std::string& entry, const Failure& failure) {
    return entry + ": " + Words(program::TextOf(failure));
}

const Failure kNameClimbs{.kind = FailureKind::EntryNameRefused,
                          .number = static_cast<uint64_t>(output::NameProblem::ParentFolder)};

struct ExitCase {
    const char* label;
    std::string input;
    std::wstring switches;
    DWORD exitCode;
    std::vector<std::string> errParts;
};

TEST(ProgramTest, ExitCodesAndQuietReportSayWhatHappened) {
    const std::string partly = testing::BuildZip({{.name = "good.txt", .data = "fine"},
                                                  {.name = "..\\..\\escape.txt", .data = "evil"},
                                                  {.name = "existing.txt", .data = "new"}});
    const ExitCase cases[] = {
        {"all extracted", testing::BuildZip({{.name = "good.txt", .data = "fine"}}), L"-min -e -o -q", 0, {}},
        {"some entries failed", partly, L"-min -e -q", 1,
         {"input.bin", EntryLine("..\\..\\escape.txt", kNameClimbs),
          EntryLine("existing.txt", {.kind = FailureKind::FileOfThatName})}},
        {"input refused", "plain text, no attachment\r\n", L"-min -e -o -q", 2,
         {"input.bin", Words(program::TextOf({.kind = FailureKind::NeitherZipNorUu}))}},
        {"unknown switch", "", L"-min -e -z -q", 3,
         {Words(program::TextOf(program::CommandLineProblem{program::CommandLineFault::UnknownSwitch, L"-z"})),
          "Usage: tolvane_unpack"}},
        {"no extract switch", "", L"-min -o -q", 3,
         {Words(program::TextOf(program::CommandLineProblem{program::CommandLineFault::ExtractMissing}))}},
    };
    for (const ExitCase& row : cases) {
        SCOPED_TRACE(row.label);
        testing::Sandbox sandbox;
        tolvane::testing::WriteBytes(sandbox.input(), row.input);
        tolvane::testing::WriteBytes(sandbox.out() + L"\\existing.txt", "old");
        const Tree outside = sandbox.Outside();
        const ChildResult result = RunUnpack(row.switches + L" " + Quoted(sandbox.input()), sandbox.out());
        EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
        for (const std::string& part : row.errParts) EXPECT_NE(result.err.find(part), std::string::npos) << result.err;
        if (row.errParts.empty()) {
            EXPECT_EQ(result.err, "");
        }
        EXPECT_EQ(sandbox.Outside(), outside);
        EXPECT_EQ(tolvane::testing::ReadBytes(sandbox.out() + L"\\existing.txt"), "old");
    }
}

// -s gives the password; with -q and none that opens an entry nobody is asked, standard
// error says so, and the exit code is not 0. A password never appears in the report.
TEST(ProgramTest, PasswordFromTheCommandLineAndQuietWithoutOne) {
    const char* dir = std::getenv("TOLVANE_ENCRYPTED_FIXTURES");
    ASSERT_NE(dir, nullptr) << "TOLVANE_ENCRYPTED_FIXTURES is not set";
    const std::wstring fixtures = testing::WinePathOf(dir);
    const Tree originals = Snapshot(fixtures + L"\\originals");
    struct PasswordCase {
        const char* label;
        std::wstring switches;
        DWORD exitCode;
        std::string errPart;  // empty: nothing on standard error
    };
    const Failure noneOpens{.kind = FailureKind::NoPasswordOpens};
    const PasswordCase cases[] = {
        {"right password", L"\"-sSecret pass\"", 0, ""},
        {"no password", L"", 1, EntryLine("random.bin", noneOpens)},
        {"wrong password", L"-sWrongHorse", 1, EntryLine("text.txt", noneOpens)},
    };
    for (const PasswordCase& row : cases) {
        SCOPED_TRACE(row.label);
        TempDir out;
        const ChildResult result = RunUnpack(
            L"-min -e -o -q " + row.switches + L" " + Quoted(fixtures + L"\\7zz-AES256-Deflate.zip"), out.path());
        EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
        if (!row.errPart.empty()) {
            EXPECT_NE(result.err.find(row.errPart), std::string::npos) << result.err;
            EXPECT_EQ(result.err.find("WrongHorse"), std::string::npos) << result.err;
            EXPECT_EQ(Snapshot(out.path()), (Tree{{L"sub\\", ""}})) << result.err;
        } else {
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(Snapshot(out.path()), originals);
        }
    }
}

// PKWARE's strong encryption (make-strong-fixtures.py): -s opens it as 7zz does; a wrong
// password leaves the encrypted entries' files unwritten; an encrypted central directory
// refuses the archive; an entry for certificate holders is refused.
TEST(ProgramTest, StrongEncryptionWithAPasswordFromTheCommandLine) {
    const char* dir = std::getenv("TOLVANE_STRONG_FIXTURES");
    ASSERT_NE(dir, nullptr) << "TOLVANE_STRONG_FIXTURES is not set";
    const std::wstring fixtures = testing::WinePathOf(dir);
    const Tree unpacked = Snapshot(fixtures + L"\\aes256.7zz");
    struct StrongCase {
        const char* label;
        const wchar_t* passwordSwitch;
        const wchar_t* archive;
        DWORD exitCode;
        std::string errPart;  // empty: nothing on standard error
        Tree expected;
    };
    const StrongCase cases[] = {
        {"right password", L"\"-sStrong pass 1\"", L"aes256.zip", 0, "", unpacked},
        {"wrong password", L"-sWrongHorse", L"aes256.zip", 1,
         EntryLine("text.txt", {.kind = FailureKind::NoPasswordOpens}),
         Tree{{L"plain.txt", unpacked.at(L"plain.txt")}}},
        {"encrypted directory", L"-s12345678", L"libarchive-header.zip", 2,
         Words(program::TextOf({.kind = FailureKind::DirectoryEncrypted})), Tree{}},
        {"certificates", L"\"-sStrong pass 1\"", L"certificates.zip", 1,
         EntryLine("secret.txt", {.kind = FailureKind::StrongForCertificates}), Tree{}},
    };
    for (const StrongCase& row : cases) {
        SCOPED_TRACE(row.label);
        TempDir out;
        const std::wstring arguments = std::wstring(row.passwordSwitch) + L" " + Quoted(fixtures + L"\\" + row.archive);
        const ChildResult result = RunUnpack(L"-min -e -o -q " + arguments, out.path());
        EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
        if (!row.errPart.empty())
            EXPECT_NE(result.err.find(row.errPart), std::string::npos) << result.err;
        else
            EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.err.find("WrongHorse"), std::string::npos) << result.err;
        EXPECT_EQ(Snapshot(out.path()), row.expected) << result.err;
    }
}

// The password chain after an entry that could not be opened, run as a user ran it when
// the fault showed: cut.zip's a.txt is too short for its encryption header, and -s's
// password must still open b.txt. And a wrong -s password that passes secret.txt's check
// byte: with -q nobody is asked again, and the CRC's failure is the report, without the
// password.
TEST(ProgramTest, ThePasswordChainGoesOnAfterAnEntryThatFailed) {
    const char* dir = std::getenv("TOLVANE_ENCRYPTED_FIXTURES");
    ASSERT_NE(dir, nullptr) << "TOLVANE_ENCRYPTED_FIXTURES is not set";
    const std::wstring fixtures = testing::WinePathOf(dir);
    const std::string wrong = tolvane::testing::ReadBytes(fixtures + L"\\collide-Copy.wrong");
    const std::wstring wrongPassword = tolvane::testing::Wide(wrong.substr(0, wrong.find('\n')));
    const Tree expected = Snapshot(fixtures + L"\\password-expected");
    struct Case {
        const wchar_t* archive;
        std::wstring password;
        std::string err;
        Tree out;
    };
    const Case cases[] = {
        {L"cut.zip", L"GoodPw1", "a.txt: its encryption header is cut short\r\n",
         Tree{{L"b.txt", expected.at(L"b.txt")}}},
        {L"collide-Copy.zip", wrongPassword,
         "secret.txt: its CRC does not match: the password is wrong or the data damaged; not extracted\r\n", Tree{}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(Utf8(row.archive));
        TempDir out;
        const std::wstring archive = fixtures + L"\\" + row.archive;
        const ChildResult result = RunUnpack(L"-min -e -o -q -s" + row.password + L" " + Quoted(archive), out.path());
        EXPECT_EQ(result.exitCode, 1u) << result.err;
        EXPECT_EQ(result.err, "Problems unpacking " + Utf8(archive) + ":\r\n" + row.err);
        EXPECT_EQ(Snapshot(out.path()), row.out);
    }
}

// A system function the archiver was linked against and this Windows lacks: the resolver of
// its delay-loaded imports ends it with the code that says it could not run, not the one
// for entries that failed.
TEST(ProgramTest, AMissingSystemFunctionEndsWithTheCannotRunCode) {
    static_assert(program::kExitCannotRun != program::kExitSomeFailed && program::kExitCannotRun != program::kExitOk);
    TempDir out;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + tolvane::testing::SiblingProgram(L"archiver_missing_function.exe") + L"\"";
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, out.path().c_str(),
                                 &startup, &started))
        << ::GetLastError();
    const KernelHandle process(started.hProcess);
    const KernelHandle thread(started.hThread);
    ASSERT_EQ(::WaitForSingleObject(process.get(), 120000), WAIT_OBJECT_0);
    DWORD code = 0xDEADBEEF;
    ::GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, static_cast<DWORD>(program::kExitCannotRun));
}

TEST(ProgramTest, QuietHelpGoesToStandardOutput) {
    TempDir out;
    const ChildResult result = RunUnpack(L"-q -?", out.path());
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_NE(result.out.find("Usage: tolvane_unpack"), std::string::npos);
    EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace tolvane::archiver
