// tolvane_unpack.exe run as Tolvane runs it, as a child process in a fresh working folder:
// archives and messages made by the real tools (see make-fixtures.sh) must come out byte
// for byte, and exit codes and the quiet report must say what happened.
#include <gtest/gtest.h>

#include <windows.h>

#include "archiver/output/entry_name.h"
#include "archiver/tests/sandbox.h"
#include "archiver/tests/zip_builder.h"
#include "common/handles.h"

namespace tolvane::unpack {
namespace {

using testing::Snapshot;
using testing::Tree;
using tolvane::testing::TempDir;
using tolvane::testing::Utf8;

std::wstring FixtureDir() {
    const char* dir = std::getenv("TOLVANE_ARCHIVER_FIXTURES");
    return dir ? testing::WinePathOf(dir) : std::wstring();
}

struct ChildResult {
    DWORD exitCode = 0xDEADBEEF;
    std::string out;
    std::string err;
};

KernelHandle ReadEnd(KernelHandle& writeEnd) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    // A pipe big enough for every report, so the child never blocks on it before we read.
    EXPECT_TRUE(::CreatePipe(&read, &write, &inherit, 1 << 20));
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    writeEnd.reset(write);
    return KernelHandle(read);
}

std::string ReadAll(const KernelHandle& pipe) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(pipe.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    return text;
}

ChildResult RunUnpack(const std::wstring& arguments, const std::wstring& folder) {
    KernelHandle outWrite;
    KernelHandle errWrite;
    const KernelHandle outRead = ReadEnd(outWrite);
    const KernelHandle errRead = ReadEnd(errWrite);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = outWrite.get();
    startup.hStdError = errWrite.get();
    std::wstring commandLine = L"\"" + tolvane::testing::SiblingProgram(L"tolvane_unpack.exe") + L"\" " + arguments;
    PROCESS_INFORMATION started{};
    ChildResult result;
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                          &started)) {
        ADD_FAILURE() << "cannot start tolvane_unpack.exe: " << ::GetLastError();
        return result;
    }
    const KernelHandle process(started.hProcess);
    const KernelHandle thread(started.hThread);
    outWrite.reset();
    errWrite.reset();
    EXPECT_EQ(::WaitForSingleObject(process.get(), 120000), WAIT_OBJECT_0);
    ::GetExitCodeProcess(process.get(), &result.exitCode);
    result.out = ReadAll(outRead);
    result.err = ReadAll(errRead);
    return result;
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

// An entry's line of the report as the program words it.
std::string EntryLine(const std::string& entry, const Failure& failure) {
    return entry + ": " + tolvane::testing::Utf8(TextOf(failure));
}

const Failure kNameClimbs{.kind = FailureKind::EntryNameRefused, .number = static_cast<uint64_t>(NameProblem::ParentFolder)};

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
        {"input refused", "plain text, no attachment\r\n", L"-min -e -o -q", 2, {"Could not unpack", "input.bin"}},
        {"unknown switch", "", L"-min -e -z -q", 3, {"Unknown switch -z.", "Usage: tolvane_unpack"}},
        {"no extract switch", "", L"-min -o -q", 3, {"-e (extract) is missing"}},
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
        const ChildResult result =
            RunUnpack(L"-min -e -o -q " + row.switches + L" " + Quoted(fixtures + L"\\7zz-AES256-Deflate.zip"), out.path());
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

TEST(ProgramTest, QuietHelpGoesToStandardOutput) {
    TempDir out;
    const ChildResult result = RunUnpack(L"-q -?", out.path());
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_NE(result.out.find("Usage: tolvane_unpack"), std::string::npos);
    EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace tolvane::unpack
