// Entries that land on one Windows path: names equal but for letter case (Windows compares
// names without it), for "\" against "/", or for "." and empty parts. Whatever the timing
// of the parallel writers, every run gives the same files and the same report. With
// overwriting, the entry that comes later in the directory wins, as with Info-ZIP's
// unzip -o, which writes them in turn; without it, the first one written stays and the
// later ones are reported. A path that is a folder for one entry stays a folder, whatever
// the order: the file entry of that name is reported.
#include <gtest/gtest.h>

#include <windows.h>

#include <random>

#include "archiver/tests/failure_kind.h"
#include "archiver/tests/sandbox.h"
#include "archiver/tests/zip_builder.h"

namespace tolvane::archiver {
namespace {

using testing::BuildZip;
using testing::Sandbox;
using testing::TestEntry;
using testing::Tree;
using tolvane::testing::Utf8;

// Which letter case a name keeps when a later entry replaces a file differs between
// Windows and Wine's Unix folders, and is not the point here: the files found are spelt
// as expected wherever the two match without regard to case.
Tree SpeltAs(const Tree& found, const Tree& expected) {
    Tree spelt;
    for (const auto& [path, contents] : found) {
        std::wstring name = path;
        for (const auto& [expectedPath, unused] : expected)
            if (::CompareStringOrdinal(path.c_str(), static_cast<int>(path.size()), expectedPath.c_str(),
                                       static_cast<int>(expectedPath.size()), TRUE) == CSTR_EQUAL)
                name = expectedPath;
        EXPECT_TRUE(spelt.emplace(name, contents).second) << Utf8(path);
    }
    return spelt;
}

// Large enough that inflating it takes far longer than a small entry: a small later entry
// written side by side with it would be put in place first.
std::string BigText() {
    std::mt19937 random(11);
    std::string text;
    while (text.size() < (1u << 20)) text += "line " + std::to_string(random() % 100000) + " of the first entry\r\n";
    return text;
}

const std::string kFirst = BigText();
const std::string kSecond = "the second entry\r\n";
const std::string kThird = "the third entry\r\n";

// One problem of a report: the entry and what went wrong.
struct Reported {
    std::wstring entry;
    Failure failure;
    bool operator==(const Reported&) const = default;
};

void PrintTo(const Reported& reported, std::ostream* out) {
    *out << Utf8(reported.entry) << ": ";
    PrintTo(reported.failure, out);
}

Reported SamePath(const wchar_t* entry, const wchar_t* first) {
    return {entry, {.kind = FailureKind::SamePathExtracted, .name = first}};
}

Reported FolderThere(const wchar_t* entry) { return {entry, {.kind = FailureKind::FolderOfThatName}}; }

struct CollisionCase {
    const char* label;
    std::vector<TestEntry> entries;
    bool overwrite;
    Tree expected;
    std::vector<Reported> problems;  // in order
};

std::vector<CollisionCase> CollisionCases() {
    const std::string cafe = "caf\xC3\xA9/\xC3\x84rger.txt";  // café/Ärger.txt
    const std::string cafeUpper = "CAF\xC3\x89/\xC3\xA4RGER.TXT";  // CAFÉ/äRGER.TXT
    TestEntry damaged{.name = "dup.txt", .data = kSecond};
    damaged.crc = testing::Crc32(kSecond) ^ 1;
    return {
        {"one name twice, overwriting",
         {{.name = "dup.txt", .data = kFirst}, {.name = "dup.txt", .data = kSecond}},
         true,
         {{L"dup.txt", kSecond}},
         {}},
        {"one name twice, keeping",
         {{.name = "dup.txt", .data = kFirst}, {.name = "dup.txt", .data = kSecond}},
         false,
         {{L"dup.txt", kFirst}},
         {SamePath(L"dup.txt", L"dup.txt")}},
        {"letter case",
         {{.name = "foo/bar.txt", .data = kFirst}, {.name = "FOO/Bar.TXT", .data = kSecond}},
         true,
         {{L"foo\\", ""}, {L"foo\\bar.txt", kSecond}},
         {}},
        {"letter case beyond ASCII",
         {{.name = cafe, .data = kFirst, .flags = 0x0800}, {.name = cafeUpper, .data = kSecond, .flags = 0x0800}},
         true,
         {{L"caf\u00e9\\", ""}, {L"caf\u00e9\\\u00c4rger.txt", kSecond}},
         {}},
        {"backslash, slash and dot parts, three times",
         {{.name = "docs\\a.txt", .data = kFirst},
          {.name = "./docs//a.txt", .data = kSecond},
          {.name = "docs/a.txt", .data = kThird}},
         true,
         {{L"docs\\", ""}, {L"docs\\a.txt", kThird}},
         {}},
        {"three times, keeping",
         {{.name = "docs\\a.txt", .data = kFirst},
          {.name = "./docs//a.txt", .data = kSecond},
          {.name = "DOCS/A.txt", .data = kThird}},
         false,
         {{L"docs\\", ""}, {L"docs\\a.txt", kFirst}},
         {SamePath(L"./docs//a.txt", L"docs\\a.txt"), SamePath(L"DOCS/A.txt", L"docs\\a.txt")}},
        // The later entry fails: what the earlier one wrote stays, as unzip -o leaves it.
        {"the later entry is damaged",
         {{.name = "dup.txt", .data = kFirst}, damaged},
         true,
         {{L"dup.txt", kFirst}},
         {{L"dup.txt", {.kind = FailureKind::CrcMismatch}}}},
        {"a file, then a file inside it",
         {{.name = "a", .data = kFirst}, {.name = "A/b.txt", .data = kSecond}},
         true,
         {{L"a\\", ""}, {L"a\\b.txt", kSecond}},
         {FolderThere(L"a")}},
        {"a file inside, then the file",
         {{.name = "a/b.txt", .data = kSecond}, {.name = "a", .data = kFirst}},
         true,
         {{L"a\\", ""}, {L"a\\b.txt", kSecond}},
         {FolderThere(L"a")}},
        {"a folder entry, then a file entry",
         {{.name = "a/", .method = 0}, {.name = "A", .data = kSecond}},
         true,
         {{L"a\\", ""}},
         {FolderThere(L"A")}},
        {"a file entry, then a folder entry",
         {{.name = "a", .data = kSecond}, {.name = "A\\", .method = 0}},
         true,
         {{L"a\\", ""}},
         {FolderThere(L"a")}},
    };
}

TEST(ZipCollisionTest, EntriesOnOnePathGiveTheSameResultEveryRun) {
    constexpr int kRuns = 5;
    for (const CollisionCase& row : CollisionCases()) {
        const std::string zip = BuildZip(row.entries);
        for (int run = 0; run < kRuns; ++run) {
            SCOPED_TRACE(::testing::Message() << row.label << ", run " << run + 1);
            Sandbox sandbox;
            const Report report = sandbox.Extract(zip, row.overwrite);
            EXPECT_EQ(SpeltAs(sandbox.Inside(), row.expected), row.expected);
            std::vector<Reported> reported;
            for (const Problem& problem : report.problems) reported.push_back({problem.entry, problem.failure});
            EXPECT_EQ(reported, row.problems) << testing::ProblemsText(report);
            EXPECT_FALSE(report.inputRefused);
        }
    }
}

}  // namespace
}  // namespace tolvane::archiver
