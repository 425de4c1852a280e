/*
 * Pins how names stored in an archive become paths below the target folder, in three layers.
 * Tables feed CheckEntryName and WithoutFolderPart directly, so the verdict for a name can be read
 * from its row. TargetFolder::Resolve is then tried by itself with paths that CheckEntryName would
 * refuse, because it has to hold without that check. Last, whole zips are built and extracted into
 * a Sandbox, and the outcome is judged by the report and by snapshots of the files inside and
 * outside the output folder.
 */
#include "archiver/output/entry_name.h"

#include <gtest/gtest.h>

#include "archiver/base/unpack_error.h"
#include "archiver/output/target_folder.h"
#include "archiver/tests/failure_kind.h"
#include "archiver/tests/sandbox.h"
#include "archiver/tests/zip_builder.h"

namespace tolvane::archiver {
namespace {

using testing::BuildZip;
using testing::Sandbox;
using testing::TestEntry;
using tolvane::testing::Utf8;

struct NameCase {
    const wchar_t* name;
    output::NameProblem problem;
    // Null marks a refused name; the loop below then expects an empty relative path, so a refusal
    // may not leave a half-built path behind.
    const wchar_t* relative;  // when accepted
};

TEST(EntryNameTest, AcceptsOnlyPlainRelativePaths) {
    // The two lengths on either side of the component limit; they are used after the table, where
    // the strings are built at run time.
    const std::wstring longComponent(255, L'a');
    const std::wstring tooLongComponent(256, L'a');
    // Several rows fit more than one problem and so fix which one wins. "\\?\C:\x.txt" holds a
    // question mark and a colon but counts as UncPath, so the start of the name is judged before
    // its characters. "C:x.txt" is DriveLetter while "dir/c:" is Colon, as a drive can stand only
    // at the start. ".." is ParentFolder, but "..." is TrailingDotOrBlank. Reordering the checks
    // in CheckEntryName can therefore fail rows whose names are still refused.
    const NameCase cases[] = {
        {L"a.txt", output::NameProblem::None, L"a.txt"},
        {L"dir/sub/a.txt", output::NameProblem::None, L"dir\\sub\\a.txt"},
        {L"dir\\sub\\a.txt", output::NameProblem::None, L"dir\\sub\\a.txt"},
        {L"./a.txt", output::NameProblem::None, L"a.txt"},     // "." components are dropped
        {L"a//b/./c", output::NameProblem::None, L"a\\b\\c"},  // so are empty ones
        {L"dir/", output::NameProblem::None, L"dir"},
        {L" leading blank", output::NameProblem::None, L" leading blank"},
        {L"\u00fcn\u00efc\u00f6d\u00e9 \u65e5\u672c.txt", output::NameProblem::None,
         L"\u00fcn\u00efc\u00f6d\u00e9 \u65e5\u672c.txt"},
        {L"CONSOLE.txt", output::NameProblem::None, L"CONSOLE.txt"},  // only the exact device names
        {L"COM10", output::NameProblem::None, L"COM10"},
        {L"lpt0.txt", output::NameProblem::None, L"lpt0.txt"},
        {L"nul_", output::NameProblem::None, L"nul_"},
        {L"x.con", output::NameProblem::None, L"x.con"},
        // empty
        {L"", output::NameProblem::Empty, nullptr},
        {L".", output::NameProblem::Empty, nullptr},
        {L"./", output::NameProblem::Empty, nullptr},
        // climbing out
        {L"..", output::NameProblem::ParentFolder, nullptr},
        {L"../a.txt", output::NameProblem::ParentFolder, nullptr},
        {L"..\\a.txt", output::NameProblem::ParentFolder, nullptr},
        {L"a/../../b.txt", output::NameProblem::ParentFolder, nullptr},
        {L"a/..", output::NameProblem::ParentFolder, nullptr},
        // rooted
        {L"/etc/passwd", output::NameProblem::Absolute, nullptr},
        {L"\\Windows\\win.ini", output::NameProblem::Absolute, nullptr},
        {L"/", output::NameProblem::Absolute, nullptr},
        {L"C:x.txt", output::NameProblem::DriveLetter, nullptr},  // relative to drive C's current folder
        {L"c:\\x.txt", output::NameProblem::DriveLetter, nullptr},
        {L"z:/x.txt", output::NameProblem::DriveLetter, nullptr},
        {L"\\\\server\\share\\x.txt", output::NameProblem::UncPath, nullptr},
        {L"//server/share/x.txt", output::NameProblem::UncPath, nullptr},
        {L"\\\\?\\C:\\x.txt", output::NameProblem::UncPath, nullptr},
        {L"\\\\.\\PhysicalDrive0", output::NameProblem::UncPath, nullptr},
        // streams and drives inside
        {L"file.txt:Zone.Identifier", output::NameProblem::Colon, nullptr},
        {L"dir/a:b", output::NameProblem::Colon, nullptr},
        {L"dir/c:", output::NameProblem::Colon, nullptr},
        // devices, in any case, with any extension, in any folder
        {L"CON", output::NameProblem::ReservedDevice, nullptr},
        {L"con.txt", output::NameProblem::ReservedDevice, nullptr},
        {L"Nul", output::NameProblem::ReservedDevice, nullptr},
        {L"aux.tar.gz", output::NameProblem::ReservedDevice, nullptr},
        {L"PRN", output::NameProblem::ReservedDevice, nullptr},
        {L"COM1", output::NameProblem::ReservedDevice, nullptr},
        {L"com9.log", output::NameProblem::ReservedDevice, nullptr},
        {L"LPT1", output::NameProblem::ReservedDevice, nullptr},
        {L"dir/lpt9.txt", output::NameProblem::ReservedDevice, nullptr},
        {L"nul .txt", output::NameProblem::ReservedDevice, nullptr},
        {L"COM\u00b9", output::NameProblem::ReservedDevice, nullptr},
        {L"CONIN$", output::NameProblem::ReservedDevice, nullptr},
        {L"con/x.txt", output::NameProblem::ReservedDevice, nullptr},
        // names Windows would silently change
        {L"name.", output::NameProblem::TrailingDotOrBlank, nullptr},
        {L"name ", output::NameProblem::TrailingDotOrBlank, nullptr},
        {L"...", output::NameProblem::TrailingDotOrBlank, nullptr},
        {L"dir./x.txt", output::NameProblem::TrailingDotOrBlank, nullptr},
        {L"dir /x.txt", output::NameProblem::TrailingDotOrBlank, nullptr},
        // characters Windows refuses
        {L"a?b", output::NameProblem::BadCharacter, nullptr},
        {L"a*b", output::NameProblem::BadCharacter, nullptr},
        {L"a|b", output::NameProblem::BadCharacter, nullptr},
        {L"a\"b", output::NameProblem::BadCharacter, nullptr},
        {L"a<b>", output::NameProblem::BadCharacter, nullptr},
        {L"tab\there", output::NameProblem::BadCharacter, nullptr},
        {L"dir/ctl\x01.txt", output::NameProblem::BadCharacter, nullptr},
    };
    for (const NameCase& row : cases) {
        // All rows share the same two expectations, so without the trace a failure would not tell
        // which name it belongs to.
        SCOPED_TRACE(Utf8(row.name));
        const output::CheckedName checked = output::CheckEntryName(row.name);
        EXPECT_EQ(checked.problem, row.problem);
        EXPECT_EQ(checked.relative, row.relative ? row.relative : L"");
    }

    // Lengths: a component of 255 is fine, 256 is not; deep paths are fine up to 32000.
    EXPECT_EQ(output::CheckEntryName(longComponent).problem, output::NameProblem::None);
    // The limit holds for each component and not just the first: here the long one stands second,
    // behind a short folder.
    EXPECT_EQ(output::CheckEntryName(L"d/" + tooLongComponent).problem, output::NameProblem::TooLong);
    std::wstring deep;
    // 100 folders of 100 letters and a slash make 10100 characters, 10105 with "f.txt": far below
    // 32000, and no component comes near 255.
    for (int i = 0; i < 100; ++i) deep += std::wstring(100, static_cast<wchar_t>(L'a' + i % 26)) + L"/";
    EXPECT_EQ(output::CheckEntryName(deep + L"f.txt").problem, output::NameProblem::None);
    // Grows by 9 characters a round and stops at 32004, the first multiple of 9 above 32000. The
    // components have 8 letters, so only the total length can cause the refusal.
    std::wstring tooDeep;
    while (tooDeep.size() <= 32000) tooDeep += L"abcdefgh/";
    EXPECT_EQ(output::CheckEntryName(tooDeep).problem, output::NameProblem::TooLong);
    // An embedded NUL would cut the name short in every Win32 call.
    EXPECT_EQ(output::CheckEntryName(std::wstring(L"nul\0byte.txt", 12)).problem, output::NameProblem::BadCharacter);
}

// The relative path loses its trailing separator ("dir/" gives "dir" in the table above), so
// isFolder is what still tells a folder from a file. Both kinds of slash count.
TEST(EntryNameTest, FolderFlagFollowsTheTrailingSeparator) {
    EXPECT_TRUE(output::CheckEntryName(L"dir/").isFolder);
    EXPECT_TRUE(output::CheckEntryName(L"dir\\sub\\").isFolder);
    EXPECT_FALSE(output::CheckEntryName(L"dir/file").isFolder);
}

// Cuts after the last slash of either kind and judges nothing. "C:z" has no slash and comes back
// whole, though CheckEntryName calls such a name DriveLetter, and "dir/" leaves an empty string.
// The result is thus still an unchecked name.
TEST(EntryNameTest, WithoutFolderPartKeepsTheLastComponent) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"a/b/c.txt", L"c.txt"}, {L"..\\..\\x.bin", L"x.bin"}, {L"C:\\dir\\y", L"y"},
        {L"plain.txt", L"plain.txt"}, {L"dir/", L""},          {L"C:z", L"C:z"},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(Utf8(name));
        EXPECT_EQ(output::WithoutFolderPart(name), expected);
    }
}

// The second line of defence, after the name rule: a resolved path must lie inside the
// working folder with a separator after it.
TEST(TargetFolderTest, ResolveStaysInsideWithSeparatorBoundary) {
    Sandbox sandbox;
    const output::TargetFolder target(sandbox.out());
    EXPECT_EQ(target.Resolve(L"a\\b.txt"), L"\\\\?\\" + sandbox.out() + L"\\a\\b.txt");
    // "..\out2\x.txt" leads to a neighbour whose path begins with the same letters as the "out"
    // folder, so a comparison of prefixes without the separator would let it pass. "." is the
    // folder itself, with nothing after a separator, and must throw as well.
    for (const wchar_t* escape : {L"..\\out2\\x.txt", L"..\\outside.txt", L"..", L"a\\..\\..\\x", L"."}) {
        SCOPED_TRACE(Utf8(escape));
        EXPECT_THROW(target.Resolve(escape), UnpackError);
    }
}

// Every hostile form as an entry of a real archive beside a good one: the good one is
// extracted, the hostile one reported, and nothing outside "out" changes. Absolute forms
// aim at the sandbox itself, so an escape would show in the snapshot.
TEST(EntryNameTest, HostileZipNamesNeverEscape) {
    Sandbox sandbox;
    const std::string root = Utf8(sandbox.root());
    // Drops the drive letter and its colon, leaving a path that starts with a backslash and is
    // rooted on the current drive. This needs a sandbox root of the form "C:\...".
    std::string rootNoDrive = root.substr(2);
    std::string rootSlashes = root;
    for (char& c : rootSlashes)
        if (c == '\\') c = '/';
    // The names are std::string because one holds a NUL: its explicit length of 12 keeps the
    // characters after the NUL, where a plain literal would end at "nul".
    const std::string hostile[] = {
        "../escaped.txt",
        "..\\escaped.txt",
        "a/../../escaped.txt",
        "../out2/keep.txt",
        "../out2/new.txt",
        "..\\outside.txt",
        root + "\\escaped.txt",
        rootSlashes + "/escaped.txt",
        rootNoDrive + "\\escaped.txt",
        "\\\\?\\" + root + "\\escaped.txt",
        "\\\\.\\" + root + "\\escaped.txt",
        "//localhost/share/escaped.txt",
        "good.txt:stream",
        "CON",
        "nul.txt",
        "sub/COM1.log",
        "trailing.",
        "trailing ",
        "what?.txt",
        "pipe|.txt",
        std::string("nul\0byte.txt", 12),
        "",
        std::string(300, 'n'),
    };
    for (const std::string& name : hostile) {
        SCOPED_TRACE(name);
        // Each round starts with an empty output folder; otherwise good.txt from the round before
        // would still lie there and the checks below would not speak of this name alone.
        tolvane::testing::RemoveTree(sandbox.out());
        tolvane::testing::MakeDir(sandbox.out());
        // Taken anew in each round, so a change outside is blamed on the name that caused it.
        const testing::Tree before = sandbox.Outside();
        // The refused entry comes first in the zip, so extracting the good one also shows that a
        // refusal does not end the run.
        TestEntry evil{.name = name, .data = "evil"};
        TestEntry good{.name = "good.txt", .data = "good"};
        const Report report = sandbox.Extract(BuildZip({evil, good}), true);
        EXPECT_EQ(sandbox.Outside(), before);
        // Compares the whole tree, names and contents, so the refused entry may not turn up under
        // a changed name either.
        EXPECT_EQ(sandbox.Inside(), (testing::Tree{{L"good.txt", "good"}}));
        EXPECT_FALSE(report.inputRefused);
        EXPECT_EQ(report.extracted, 1u);
        // Must be an ASSERT: the lines after it index problems[0].
        ASSERT_EQ(report.problems.size(), 1u) << testing::ProblemsText(report);
        EXPECT_EQ(report.problems[0].entry, tolvane::testing::Wide(name));
        EXPECT_EQ(report.problems[0].failure.kind, FailureKind::EntryNameRefused);
    }
}

TEST(EntryNameTest, LongPathsAreExtracted) {
    Sandbox sandbox;
    std::string deep;
    // 12 folders of 41 characters with their slash give 492, and the file name adds 204, so the
    // path has 696 characters while each component stays within 255.
    for (int i = 0; i < 12; ++i) deep += std::string(40, static_cast<char>('a' + i)) + "/";
    deep += std::string(200, 'f') + ".txt";  // well past MAX_PATH
    const Report report = sandbox.Extract(BuildZip({{.name = deep, .data = "deep inside"}}));
    EXPECT_TRUE(report.Clean()) << testing::ProblemsText(report);
    std::wstring relative = tolvane::testing::Wide(deep);
    for (wchar_t& c : relative)
        if (c == L'/') c = L'\\';
    const testing::Tree inside = sandbox.Inside();
    // ASSERT again, because at() below throws when the key is absent.
    ASSERT_TRUE(inside.contains(relative));
    EXPECT_EQ(inside.at(relative), "deep inside");
}

}  // namespace
}  // namespace tolvane::archiver
