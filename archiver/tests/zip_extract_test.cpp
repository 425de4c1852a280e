// Well-formed archives built in the test, each feature alone and together: the oracle is
// the data put in, compared byte for byte with what comes out.
#include <gtest/gtest.h>

#include <windows.h>

#include <random>

#include "archiver/tests/failure_kind.h"
#include "archiver/tests/sandbox.h"
#include "archiver/tests/zip_builder.h"
#include "common/handles.h"

namespace tolvane::archiver {
namespace {

using testing::BuildZip;
using testing::Sandbox;
using testing::TestEntry;
using testing::Tree;
using testing::ZipLayout;
using tolvane::testing::Utf8;
using tolvane::testing::WriteBytes;

// The standard fixes the output of mt19937, so a seed gives the same bytes on every run. Each draw
// gives its low 8 bits, which leaves deflate almost nothing to shrink.
std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// The running number makes each line differ, so a lost, repeated or swapped line changes the
// result, while the text around it still compresses well.
std::string TextBytes(size_t lines) {
    std::string text;
    for (size_t i = 0; i < lines; ++i) text += "line " + std::to_string(i) + " of some compressible text\r\n";
    return text;
}

// The files and folders the entries should produce.
Tree Expected(const std::vector<TestEntry>& entries) {
    // Folders are keyed with a trailing backslash and hold an empty string, the form in which the
    // tests also expect Sandbox::Inside to list them.
    Tree tree;
    for (const TestEntry& entry : entries) {
        std::wstring path = tolvane::testing::Wide(entry.name);
        for (wchar_t& c : path)
            if (c == L'/') c = L'\\';
        // Adds the parent folders that no entry names: "docs/deeper/notes.md" gives "docs\" and
        // "docs\deeper\". The test on at + 1 leaves out a separator that ends the path, since a
        // folder entry is added whole below.
        for (size_t at = path.find(L'\\'); at != std::wstring::npos && at + 1 < path.size();
             at = path.find(L'\\', at + 1))
            tree[path.substr(0, at + 1)] = "";
        // For a folder entry the path still ends in a backslash and the data is empty, so it
        // matches the key a parent folder would get. Naming a folder both ways therefore gives one
        // element.
        tree[path] = entry.data;
    }
    return tree;
}

struct ArchiveCase {
    const char* label;
    std::vector<TestEntry> entries;
    ZipLayout layout;
};

// One set of contents for the whole table of archives, so that a failing row points to the format
// feature and not to the data. Sizes run from zero to just over a mebibyte, and "docs/deeper" has
// no entry of its own, so extraction has to create it.
std::vector<TestEntry> MixedEntries(bool zip64, bool descriptors, uint16_t method) {
    std::vector<TestEntry> entries = {
        {.name = "readme.txt", .data = TextBytes(3000)},
        {.name = "random.bin", .data = RandomBytes(300000, 1)},
        {.name = "empty.txt", .data = ""},
        {.name = "docs/"},
        {.name = "docs/deeper/notes.md", .data = TextBytes(10)},
        {.name = "zeros.bin", .data = std::string((1 << 20) + 12345, '\0')},  // more than one output chunk
        {.name = "chunk.bin", .data = RandomBytes(1 << 20, 3)},                 // exactly one chunk
    };
    for (TestEntry& entry : entries) {
        entry.zip64 = zip64;
        // Folder entries have no data, so they stay stored and without a descriptor whatever the
        // row asks for. Calling back() needs a name that is not empty.
        entry.dataDescriptor = descriptors && entry.name.back() != '/';
        entry.method = entry.name.back() == '/' ? 0 : method;
    }
    return entries;
}

TEST(ZipExtractTest, WellFormedArchivesUnpackByteForByte) {
    // Offsets in the archive do not count these 5002 bytes, so a reader has to work out the shift
    // for itself.
    const std::string junk = "MZ" + RandomBytes(5000, 2);  // a stand-in self-extracting stub
    // The comment row carries the signature of the end record inside the comment. A search
    // backwards from the end of the file meets it before the real record and must not settle for
    // it.
    const ArchiveCase cases[] = {
        {"deflated", MixedEntries(false, false, 8), {}},
        {"stored", MixedEntries(false, false, 0), {}},
        {"data descriptors", MixedEntries(false, true, 8), {}},
        {"zip64 fields", MixedEntries(true, false, 8), {}},
        {"zip64 fields and end records", MixedEntries(true, false, 8), {.zip64End = true}},
        {"zip64 with descriptors", MixedEntries(true, true, 0), {.zip64End = true}},
        {"comment", MixedEntries(false, false, 8), {.comment = "An archive comment PK\x05\x06 with a signature in it"}},
        {"leading junk", MixedEntries(false, false, 8), {.leadingJunk = junk}},
        {"junk, comment and zip64",
         MixedEntries(true, true, 8),
         {.leadingJunk = junk, .comment = "c", .zip64End = true}},
        {"no entries", {}, {}},
    };
    for (const ArchiveCase& row : cases) {
        SCOPED_TRACE(row.label);
        Sandbox sandbox;
        // Taken before extraction and compared afterwards, so a file written outside the
        // destination shows up even when the inside is as expected.
        const Tree outside = sandbox.Outside();
        const Report report = sandbox.Extract(BuildZip(row.entries, row.layout));
        EXPECT_TRUE(report.Clean()) << testing::ProblemsText(report);
        EXPECT_EQ(sandbox.Inside(), Expected(row.entries));
        EXPECT_EQ(sandbox.Outside(), outside);
        // The extracted count leaves folders out: MixedEntries has seven entries, of which six are
        // files.
        const auto files = std::count_if(row.entries.begin(), row.entries.end(),
                                         [](const TestEntry& e) { return e.name.back() != '/'; });
        EXPECT_EQ(report.extracted, static_cast<unsigned>(files));
    }
}

// Info-ZIP's Unicode path field: version 1, the CRC of the header's name, the UTF-8 name.
std::string UnicodePathExtra(const std::string& utf8, uint32_t nameCrc) {
    // The two letters are the field's tag, 0x7075 in little-endian order.
    std::string extra = "up";
    // The 5 is the version byte and the four CRC bytes. The 16-byte name in the test below gives a
    // size of 21, written as 15 00 in hex.
    const uint16_t size = static_cast<uint16_t>(5 + utf8.size());
    extra += static_cast<char>(size & 0xFF);
    extra += static_cast<char>(size >> 8);
    extra += '\x01';
    for (int i = 0; i < 4; ++i) extra += static_cast<char>((nameCrc >> (8 * i)) & 0xFF);
    return extra + utf8;
}

// Each archive holds one entry and the whole tree is compared, so a wrongly decoded name fails
// both as a missing file and as an unexpected one.
TEST(ZipExtractTest, NamesAreDecodedByFlagUnicodeFieldOrCodePage437) {
    const std::string utf8Name = "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt";  // café 日本.txt
    // Not valid UTF-8, and the entry does not set the UTF-8 flag. In code page 437 the bytes 82,
    // 8B and 9B are é, ï and ¢.
    const std::string cp437Name = "caf\x82 na\x8bve \x9b.txt";              // café naïve ¢.txt
    struct NameCase {
        const char* label;
        TestEntry entry;
        std::wstring expected;
    };
    // Flag 0x0800 marks the header's name as UTF-8. The last two rows carry the same extra field
    // and differ in the header's name, so the stored CRC alone decides which name counts.
    const NameCase cases[] = {
        {"flagged UTF-8", {.name = utf8Name, .data = "1", .flags = 0x0800}, L"caf\u00e9 \u65e5\u672c.txt"},
        {"code page 437", {.name = cp437Name, .data = "2"}, L"caf\u00e9 na\u00efve \u00a2.txt"},
        {"Unicode path field",
         {.name = "cafe.txt", .data = "3", .centralExtra = UnicodePathExtra(utf8Name, testing::Crc32("cafe.txt"))},
         L"caf\u00e9 \u65e5\u672c.txt"},
        // A field whose CRC does not match the header's name is stale: another tool renamed it.
        {"stale Unicode path field",
         {.name = "renamed.txt", .data = "4", .centralExtra = UnicodePathExtra(utf8Name, testing::Crc32("cafe.txt"))},
         L"renamed.txt"},
    };
    for (const NameCase& row : cases) {
        SCOPED_TRACE(row.label);
        Sandbox sandbox;
        const Report report = sandbox.Extract(BuildZip({row.entry}));
        EXPECT_TRUE(report.Clean()) << testing::ProblemsText(report);
        EXPECT_EQ(sandbox.Inside(), (Tree{{row.expected, row.entry.data}}));
    }
}

// Works for folders as well, since it goes by path. If the call fails, the expectation is recorded
// and the zeroed structure gives a time of 0.
FILETIME LastWriteTime(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    return data.ftLastWriteTime;
}

// Joins the two halves into one count of 100 ns steps since 1601, so that times can be compared
// and computed as plain integers.
uint64_t Ticks(const FILETIME& time) { return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// Zip extra fields store numbers lowest byte first: Le(5, 2) gives 05 00.
std::string Le(uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// The time a file in folder keeps when set to ticks: NTFS keeps every 100 ns tick, other
// file systems under Wine may keep less (the test guest's shared folder keeps whole seconds).
uint64_t KeptTicks(const std::wstring& folder, uint64_t ticks) {
    // The probe goes into the folder under test because precision depends on the file system
    // there. It is deleted again before returning.
    const std::wstring probe = folder + L"\\time-probe.tmp";
    FileHandle file(
        ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(file);
    // FILETIME takes its low half first; the cast drops the upper 32 bits, which the shift then
    // supplies for the second field.
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    EXPECT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &time));
    // Opened without sharing, the file could not be deleted below while this handle was still
    // open.
    file.reset();
    const uint64_t kept = Ticks(LastWriteTime(probe));
    ::DeleteFileW(probe.c_str());
    return kept;
}

TEST(ZipExtractTest, ModificationTimesAreRestored) {
    // 2001-02-03 04:05:06 UTC as Unix time and as FILETIME ticks.
    const uint32_t unixTime = 981173106;
    // 11644473600 is the number of seconds from 1601 to 1970, and a second has ten million ticks.
    // Here that makes 12625646706 seconds, or 126256467060000000 ticks.
    const uint64_t ticks = (static_cast<uint64_t>(unixTime) + 11644473600ull) * 10000000ull;
    // Five bytes of content: a flag byte whose lowest bit says that a modification time is
    // present, then that time in four bytes.
    const std::string unixExtra = "UT" + Le(5, 2) + "\x01" + Le(unixTime, 4);
    // The length 32 is made up of 4 reserved bytes, the 4 bytes of attribute tag and size, and
    // three times of 8 bytes. Modification comes first and is 5 ticks later than the other two, so
    // picking the wrong time or rounding to seconds shows where the file system keeps such detail.
    const std::string ntfsExtra = Le(0x000a, 2) + Le(32, 2) + Le(0, 4) + Le(1, 2) + Le(24, 2) + Le(ticks + 5, 8) +
                                  Le(ticks, 8) + Le(ticks, 8);
    // DOS time 2010-06-15 13:45:30, local.
    const uint16_t dosDate = ((2010 - 1980) << 9) | (6 << 5) | 15;
    // DOS times count seconds in twos, so 30 is stored as 15 and an odd second could not be
    // expressed. The whole value is 26624 + 1440 + 15 = 28079.
    const uint16_t dosTime = (13 << 11) | (45 << 5) | (30 / 2);

    Sandbox sandbox;
    // The folder comes before the file inside it. Creating that file changes the folder's own
    // time, so the folder check below holds only if its time is set after its contents are
    // written.
    const Report report = sandbox.Extract(BuildZip({
        {.name = "dos.txt", .data = "d", .dosTime = dosTime, .dosDate = dosDate},
        {.name = "unix.txt", .data = "u", .centralExtra = unixExtra},
        {.name = "ntfs.txt", .data = "n", .centralExtra = ntfsExtra},
        {.name = "folder/", .dosTime = dosTime, .dosDate = dosDate},
        {.name = "folder/inside.txt", .data = "i"},
    }));
    ASSERT_TRUE(report.Clean()) << testing::ProblemsText(report);

    EXPECT_EQ(Ticks(LastWriteTime(sandbox.out() + L"\\unix.txt")), ticks);
    // Compared with what the file system gives back for the same value, because the extra 5 ticks
    // (500 ns) may not survive everywhere.
    EXPECT_EQ(Ticks(LastWriteTime(sandbox.out() + L"\\ntfs.txt")), KeptTicks(sandbox.out(), ticks + 5));
    // DOS times carry no time zone and mean local time, so the file's UTC time is converted before
    // its fields are compared.
    for (const wchar_t* name : {L"dos.txt", L"folder"}) {
        SCOPED_TRACE(Utf8(name));
        FILETIME local{};
        SYSTEMTIME fields{};
        const FILETIME written = LastWriteTime(sandbox.out() + L"\\" + name);
        ASSERT_TRUE(::FileTimeToLocalFileTime(&written, &local));
        ASSERT_TRUE(::FileTimeToSystemTime(&local, &fields));
        EXPECT_EQ(fields.wYear, 2010);
        EXPECT_EQ(fields.wMonth, 6);
        EXPECT_EQ(fields.wDay, 15);
        EXPECT_EQ(fields.wHour, 13);
        EXPECT_EQ(fields.wMinute, 45);
        EXPECT_EQ(fields.wSecond, 30);
    }
}

// Entries that cannot or must not be extracted are reported one by one; the rest of the
// archive still comes out.
TEST(ZipExtractTest, UnsupportedEntriesAreReportedAndSkipped) {
    struct SkipCase {
        const char* label;
        TestEntry entry;
        Failure reason;
    };
    // The failure carries the method's number, so a report that names another method does not
    // compare equal.
    const auto unsupported = [](uint16_t method) {
        return Failure{.kind = FailureKind::UnsupportedMethod, .number = method};
    };
    const Failure link{.kind = FailureKind::SymbolicLink};
    // Flag 0x0001 marks an entry as encrypted, and Extract gets no password here. Mode 0120000 is
    // the Unix type for a symbolic link; "dirlink/" also ends in a slash and must still be
    // reported as a link, not created as a folder.
    const SkipCase cases[] = {
        {"encrypted",
         {.name = "secret.txt", .data = "s", .method = 0, .flags = 0x0001},
         {.kind = FailureKind::NoPasswordSource}},
        {"WavPack", {.name = "wav.txt", .data = "b", .method = 97}, unsupported(97)},
        {"IBM LZ77", {.name = "lz77.txt", .data = "b", .method = 19}, unsupported(19)},
        {"a number no method has", {.name = "new.txt", .data = "b", .method = 77}, unsupported(77)},
        {"symbolic link", testing::UnixEntry("link", "../../etc/passwd", 0120777), link},
        {"link to a folder", testing::UnixEntry("dirlink/", "/", 0120755), link},
    };
    for (const SkipCase& row : cases) {
        SCOPED_TRACE(row.label);
        Sandbox sandbox;
        // Good entries on both sides of the bad one show that extraction carries on after it. The
        // second has a Unix host and the mode of a regular file, so refusing whatever comes from
        // Unix would fail here.
        const TestEntry before{.name = "before.txt", .data = "first"};
        const TestEntry after = testing::UnixEntry("after.sh", "#!/bin/sh\n", 0100755);
        const Report report = sandbox.Extract(BuildZip({before, row.entry, after}));
        EXPECT_FALSE(report.inputRefused);
        EXPECT_EQ(report.extracted, 2u);
        ASSERT_EQ(report.problems.size(), 1u) << testing::ProblemsText(report);
        EXPECT_EQ(report.problems[0].kind, ProblemKind::EntrySkipped);
        EXPECT_EQ(report.problems[0].entry, tolvane::testing::Wide(row.entry.name));
        EXPECT_EQ(report.problems[0].failure, row.reason);
        // Comparing the whole tree also rules out an empty file or folder left behind under the
        // skipped entry's name.
        EXPECT_EQ(sandbox.Inside(), (Tree{{L"after.sh", after.data}, {L"before.txt", before.data}}));
    }
}

TEST(ZipExtractTest, ExistingFilesAreKeptUnlessOverwriteIsAsked) {
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "overwrite" : "keep");
        Sandbox sandbox;
        // Placed before extraction, so "same.txt" meets an existing file while "other.txt" does
        // not and must come out either way.
        WriteBytes(sandbox.out() + L"\\same.txt", "old contents");
        const Report report = sandbox.Extract(BuildZip({{.name = "same.txt", .data = "new contents"},
                                                       {.name = "other.txt", .data = "other"}}),
                                             overwrite);
        EXPECT_EQ(sandbox.Inside(),
                  (Tree{{L"other.txt", "other"}, {L"same.txt", overwrite ? "new contents" : "old contents"}}));
        // Keeping the old file counts as a problem, so the report is clean exactly when
        // overwriting was asked for.
        EXPECT_EQ(report.Clean(), overwrite) << testing::ProblemsText(report);
        if (!overwrite) {
            ASSERT_EQ(report.problems.size(), 1u);
            EXPECT_EQ(report.problems[0].entry, L"same.txt");
            EXPECT_EQ(report.problems[0].failure.kind, FailureKind::FileOfThatName);
        }
    }
}

TEST(ZipExtractTest, FileAndFolderCollisionsAreReported) {
    Sandbox sandbox;
    // One clash of each kind: a folder where the archive has a file, and a file where the archive
    // needs a folder. Overwriting is on, and still neither may be replaced.
    tolvane::testing::MakeDir(sandbox.out() + L"\\taken");
    WriteBytes(sandbox.out() + L"\\blocker", "a file where a folder should go");
    const Report report = sandbox.Extract(BuildZip({{.name = "taken", .data = "x"},
                                                   {.name = "blocker/inner.txt", .data = "y"},
                                                   {.name = "fine.txt", .data = "z"}}),
                                         true);
    EXPECT_EQ(report.extracted, 1u);
    ASSERT_EQ(report.problems.size(), 2u) << testing::ProblemsText(report);
    EXPECT_EQ(report.problems[0].entry, L"taken");
    EXPECT_EQ(report.problems[0].failure.kind, FailureKind::FolderOfThatName);
    EXPECT_EQ(report.problems[1].entry, L"blocker/inner.txt");
    // The entry is the one that failed, while the name in the failure is the part of its path that
    // is in the way.
    EXPECT_EQ(report.problems[1].failure, (Failure{.kind = FailureKind::FileWhereFolder, .name = L"blocker"}));
    // What stood there before is unchanged, including the contents of "blocker", and the entry
    // without a clash is extracted.
    EXPECT_EQ(sandbox.Inside(),
              (Tree{{L"blocker", "a file where a folder should go"}, {L"fine.txt", "z"}, {L"taken\\", ""}}));
}

}  // namespace
}  // namespace tolvane::archiver
