// Damaged and hostile archives. In each case the working folder already holds a file the
// damaged entry is named after, and overwriting is allowed: it must survive, nothing may
// change outside the working folder, no temporary file may be left, and the report must
// say what happened.
#include <gtest/gtest.h>

#include <random>

#include "archiver/output/entry_name.h"
#include "archiver/tests/failure_kind.h"
#include "archiver/tests/sandbox.h"
#include "archiver/tests/zip_builder.h"

namespace tolvane::archiver {
namespace {

using testing::BuildZip;
using testing::Sandbox;
using testing::TestEntry;
using testing::Tree;

// Differs from kVictimData, so comparing trees shows whether the damaged entry reached the file.
const std::string kPrecious = "precious contents that must survive";

// The fixed seed gives the same bytes on every run. Each third byte is fully random and the two
// after it come from 'a' to 'd', so the data deflates, yet its stream stays long enough to be cut
// after 1000 bytes.
std::string Data(size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 3 ? 'a' + random() % 4 : random());
    return bytes;
}

const std::string kVictimData = Data(200000);
const std::string kOtherData = "an undamaged neighbour\n";

TestEntry Victim() { return {.name = "victim.txt", .data = kVictimData}; }
TestEntry Other() { return {.name = "other.txt", .data = kOtherData}; }

// The damaged entry comes first, at offset 0, so the neighbour behind it shows whether extraction
// goes on after a failure.
std::string Zip(TestEntry victim) { return BuildZip({std::move(victim), Other()}); }

// Writes value low byte first, as zip fields are stored: 0x7FFFFFFF in 4 bytes becomes FF FF FF
// 7F. The bytes written must already exist in the string, and size may be at most 8, the width of
// value.
void Patch(std::string& bytes, size_t at, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Searches from the back because the end record closes the archive. The tests add field offsets to
// the result: 8 for the count on this disk, 10 for the total count, 12 for the directory's size,
// 16 for its offset.
size_t EndRecordAt(const std::string& zip) { return zip.rfind(std::string("PK\x05\x06", 4)); }

enum class Outcome {
    Refused,      // nothing extracted; the input as a whole is reported
    EntryFailed,  // the damaged entry reported, its neighbour extracted
};

struct DamageCase {
    const char* label;
    std::string input;
    Outcome outcome;
    FailureKind reason;
};

// entry is set afresh before a new kind of damage. Where it is not, the next row overwrites the
// same field, so damage does not pile up from row to row.
std::vector<DamageCase> DamageCases() {
    const std::string good = Zip(Victim());
    std::vector<DamageCase> cases;
    cases.push_back({"cut in the middle", good.substr(0, good.size() / 2), Outcome::Refused, FailureKind::NotZip});
    // The end record is 22 bytes long, so its signature survives this cut but the directory offset
    // at 16 to 19 loses three of its bytes.
    cases.push_back({"end record cut", good.substr(0, good.size() - 5), Outcome::Refused, FailureKind::NotZip});
    cases.push_back({"not an archive", Data(5000), Outcome::Refused, FailureKind::NeitherZipNorUu});
    cases.push_back({"empty input", "", Outcome::Refused, FailureKind::NeitherZipNorUu});

    TestEntry entry = Victim();
    // One flipped bit in the declared CRC. Data and sizes stay right, so the checksum alone can
    // give the damage away.
    entry.crc = testing::Crc32(kVictimData) ^ 0x10;
    cases.push_back({"wrong CRC", Zip(entry), Outcome::EntryFailed, FailureKind::CrcMismatch});

    entry = Victim();
    entry.declaredOffset = 1ull << 30;
    cases.push_back({"local offset past the end", Zip(entry), Outcome::Refused, FailureKind::LocalHeaderMissing});
    // The first local header starts at 0, so offset 7 falls inside it, where no header signature
    // begins.
    entry.declaredOffset = 7;
    cases.push_back({"local offset into data", Zip(entry), Outcome::Refused, FailureKind::LocalHeaderMissing});

    std::string bytes = good;
    const size_t end = EndRecordAt(bytes);
    Patch(bytes, end + 16, 0x7FFFFFFF, 4);
    cases.push_back({"directory offset too large", bytes, Outcome::Refused, FailureKind::DirectoryMisplaced});
    bytes = good;
    // good.size() - 22 is where the end record starts. The directory before it takes 46 + 10 and
    // 46 + 9 bytes, 111 in all, so an offset 200 before the end record is 89 too small.
    Patch(bytes, end + 16, good.size() - 22 - 200, 4);  // too small: every offset shifts
    cases.push_back({"directory offset too small", bytes, Outcome::Refused, FailureKind::LocalHeaderMissing});

    entry = Victim();
    entry.zip64 = true;  // room for sizes beyond 32 bits
    entry.declaredUncompressed = 1ull << 50;
    cases.push_back({"huge declared size", Zip(entry), Outcome::Refused, FailureKind::NotEnoughSpace});
    // The stream still gives 200000 bytes but only 100000 are declared, so the excess shows up
    // while inflating. The next row errs the other way: 201000 declared, and the stream ends 1000
    // short.
    entry.declaredUncompressed = kVictimData.size() / 2;
    cases.push_back(
        {"inflates past its declared size", Zip(entry), Outcome::EntryFailed, FailureKind::PastDeclaredSize});
    entry.declaredUncompressed = kVictimData.size() + 1000;
    cases.push_back({"shorter than declared", Zip(entry), Outcome::EntryFailed, FailureKind::ShorterThanDeclared});

    entry = Victim();
    entry.zip64 = true;
    entry.declaredCompressed = 1ull << 40;
    cases.push_back({"compressed size past the end", Zip(entry), Outcome::Refused, FailureKind::DataOutsideArchive});
    entry = Victim();
    // The next local header is 30 bytes plus a 9-byte name, so 60 bytes more run through it and
    // into that entry's data.
    entry.declaredCompressed = testing::Deflate(kVictimData).size() + 60;  // into the next entry
    cases.push_back({"data runs into the next entry", Zip(entry), Outcome::Refused, FailureKind::EntriesOverlap});
    entry = Other();
    // The neighbour is the damaged entry here because it is last: what follows its data is the
    // directory, not another entry.
    entry.declaredCompressed = testing::Deflate(kOtherData).size() + 30;  // into the central directory
    cases.push_back({"data runs into the directory", BuildZip({Victim(), entry}), Outcome::Refused,
                     FailureKind::DataOutsideArchive});

    TestEntry first = Victim();
    first.name = "first.txt";
    TestEntry shared = Victim();
    // The value is an index into the list given to BuildZip, so victim.txt points at the local
    // header of first.txt.
    shared.shareLocalHeaderOf = 0;  // one compressed stream, many entries: a zip bomb
    cases.push_back({"entries share their data", BuildZip({first, Other(), shared}), Outcome::Refused,
                     FailureKind::EntriesOverlap});

    entry = Victim();
    // Deflate reads bits from the low end: 0xFF gives a final-block bit of 1, then block type 11,
    // so decoding fails within the first byte.
    entry.storedBytes = std::string(64, '\xFF');  // a block of the reserved type
    cases.push_back({"damaged deflate data", Zip(entry), Outcome::EntryFailed, FailureKind::Damaged});
    entry = Victim();
    // Each byte kept is valid. The stream just stops before its last block, which must be told
    // apart from damaged data.
    entry.storedBytes = testing::Deflate(kVictimData).substr(0, 1000);
    cases.push_back({"deflate data cut short", Zip(entry), Outcome::EntryFailed, FailureKind::EndsEarly});
    entry = Victim();
    entry.method = 0;
    // Stored data is not compressed, so both sizes must be equal; here they are 199997 and 200000.
    entry.declaredCompressed = kVictimData.size() - 3;
    cases.push_back({"stored sizes disagree", Zip(entry), Outcome::EntryFailed, FailureKind::StoredSizesDiffer});

    bytes = BuildZip({Victim(), Other()}, {.zip64End = true});
    // Spoils the signature's third byte and nothing else. The input must then be refused, not read
    // by the ordinary end record alone.
    bytes[bytes.rfind(std::string("PK\x06\x06", 4)) + 2] = 'X';
    cases.push_back({"zip64 end record damaged", bytes, Outcome::Refused, FailureKind::Zip64EndMissing});
    return cases;
}

// Runs each row in a sandbox of its own, so no file left by one case can hide or cause a failure
// in the next.
TEST(ZipHostileTest, DamagedArchivesNeverHurtExistingFiles) {
    for (const DamageCase& row : DamageCases()) {
        SCOPED_TRACE(row.label);
        Sandbox sandbox;
        tolvane::testing::WriteBytes(sandbox.out() + L"\\victim.txt", kPrecious);
        const Tree outside = sandbox.Outside();
        const Report report = sandbox.Extract(row.input, true);

        EXPECT_EQ(sandbox.Outside(), outside);
        // The whole tree is compared, so a leftover temporary file fails the test just as a
        // changed victim.txt does.
        Tree expected{{L"victim.txt", kPrecious}};
        if (row.outcome == Outcome::EntryFailed) expected[L"other.txt"] = kOtherData;
        EXPECT_EQ(sandbox.Inside(), expected);
        EXPECT_EQ(report.inputRefused, row.outcome == Outcome::Refused);
        EXPECT_EQ(report.extracted, row.outcome == Outcome::Refused ? 0u : 1u);
        // ASSERT rather than EXPECT, since the lines below index problems[0]. A failure here ends
        // the test, and later rows do not run.
        ASSERT_EQ(report.problems.size(), 1u) << testing::ProblemsText(report);
        EXPECT_EQ(report.problems[0].failure.kind, row.reason);
        // A refused input is reported as a whole, so its problem carries no entry name.
        EXPECT_EQ(report.problems[0].entry, row.outcome == Outcome::EntryFailed ? L"victim.txt" : L"");
    }
}

// The reverse of Patch: bytes 02 01 give 0x0102, or 258. Without the cast to unsigned char, a byte
// of 0x80 or more could be sign-extended and set all the higher bits.
uint64_t ReadLe(const std::string& bytes, size_t at, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

struct Field {
    size_t at;
    uint64_t value;
    int size;
};

// Takes bytes by value, so one good archive serves many rows unchanged.
std::string Patched(std::string bytes, std::initializer_list<Field> fields) {
    for (const Field& field : fields) Patch(bytes, field.at, field.value, field.size);
    return bytes;
}

struct EndCase {
    const char* label;
    std::string input;
    std::vector<Failure> reasons;  // the report's problems, in order
};

// entries must hold exactly three entries: the expected failures name 3 as the number found, and
// the patched counts are chosen to differ from it.
std::vector<EndCase> EndCases(const std::vector<TestEntry>& entries) {
    const std::string good = BuildZip(entries);
    const size_t end = EndRecordAt(good);
    const uint64_t size = ReadLe(good, end + 12, 4);
    const std::string zip64 = BuildZip(entries, {.zip64End = true});
    const size_t end64 = zip64.rfind(std::string("PK\x06\x06", 4));
    const uint64_t size64 = ReadLe(zip64, end64 + 40, 8);
    const std::string junk = "not a header";
    // Counting this many bytes off the size makes "end record minus size" land exactly on the
    // second central header. With sizes 56, 55 and 55, 166 becomes 110: a directory that looks
    // sound but has lost victim.txt.
    const size_t firstHeader = 46 + entries[0].name.size();

    // The first field that disagrees with the 3 headers found is the one reported.
    auto count = [](uint64_t value, FailureKind field) { return Failure{.kind = field, .number = value, .other = 3}; };
    auto sizeIs = [&](uint64_t declared, uint64_t actual) {
        return Failure{.kind = FailureKind::DirectorySizeDiffers, .number = declared, .other = actual};
    };
    const Failure leftOver{.kind = FailureKind::TrailingDirectoryBytes, .number = junk.size(), .other = 3};
    constexpr FailureKind onThisDisk = FailureKind::CountOnThisDiskDiffers;
    constexpr FailureKind total = FailureKind::TotalCountDiffers;
    // The two junk rows differ in the declared size. When it covers the 12 junk bytes (178), they
    // are the one problem; when it stays at 166, the size is reported as well, after them.
    return {
        {"both counts too low", Patched(good, {{end + 8, 2, 2}, {end + 10, 2, 2}}), {count(2, onThisDisk)}},
        {"total count too low", Patched(good, {{end + 10, 1, 2}}), {count(1, total)}},
        {"count on this disk too low", Patched(good, {{end + 8, 2, 2}}), {count(2, onThisDisk)}},
        {"counts too high", Patched(good, {{end + 8, 9, 2}, {end + 10, 9, 2}}), {count(9, onThisDisk)}},
        {"counts zero", Patched(good, {{end + 8, 0, 2}, {end + 10, 0, 2}}), {count(0, onThisDisk)}},
        {"size ends inside a header", Patched(good, {{end + 12, size - 10, 4}}), {sizeIs(size - 10, size)}},
        {"size one header short",
         Patched(good, {{end + 12, size - firstHeader, 4}}),
         {sizeIs(size - firstHeader, size)}},
        {"size too large", Patched(good, {{end + 12, size + 10, 4}}), {sizeIs(size + 10, size)}},
        {"size far too large", Patched(good, {{end + 12, 1u << 30, 4}}), {sizeIs(1u << 30, size)}},
        {"bytes left over inside the size",
         good.substr(0, end) + junk + Patched(good.substr(end), {{12, size + junk.size(), 4}}),
         {leftOver}},
        {"bytes between the directory and the end record",
         good.substr(0, end) + junk + good.substr(end),
         {leftOver, sizeIs(size, size + junk.size())}},
        {"zip64 total count too low",
         Patched(zip64, {{end64 + 32, 2, 8}}),
         {count(2, FailureKind::Zip64TotalCountDiffers)}},
        {"zip64 count on this disk too low",
         Patched(zip64, {{end64 + 24, 2, 8}}),
         {count(2, FailureKind::Zip64CountOnThisDiskDiffers)}},
        {"16-bit count beside zip64 too low", Patched(zip64, {{EndRecordAt(zip64) + 10, 2, 2}}), {count(2, total)}},
        {"zip64 size too small", Patched(zip64, {{end64 + 40, size64 - 10, 8}}), {sizeIs(size64 - 10, size64)}},
    };
}

// End records that disagree with the directory they close. Info-ZIP's unzip and Python's
// zipfile find every entry whose central header is there; so must we, and say what is
// wrong: the archive is damaged.
TEST(ZipHostileTest, EndRecordsThatDisagreeWithTheDirectoryLoseNoEntry) {
    const std::vector<TestEntry> entries = {Victim(), Other(), {.name = "third.txt", .data = "the third entry\n"}};
    for (const EndCase& row : EndCases(entries)) {
        SCOPED_TRACE(row.label);
        Sandbox sandbox;
        const Report report = sandbox.Extract(row.input);
        EXPECT_FALSE(report.inputRefused);
        EXPECT_EQ(report.extracted, 3u);
        EXPECT_EQ(
            sandbox.Inside(),
            (Tree{{L"victim.txt", kVictimData}, {L"other.txt", kOtherData}, {L"third.txt", "the third entry\n"}}));
        ASSERT_EQ(report.problems.size(), row.reasons.size()) << testing::ProblemsText(report);
        for (size_t i = 0; i < row.reasons.size(); ++i) {
            EXPECT_EQ(report.problems[i].kind, ProblemKind::ArchiveDamaged);
            // Compares the numbers along with the kind, so a report that names the right field
            // with a wrong value fails.
            EXPECT_EQ(report.problems[i].failure, row.reasons[i]);
        }
    }
}

// More than 65535 entries without zip64 records: the 16-bit count wraps, and Info-ZIP
// reads on for as long as central headers follow. Every name here is refused by the name
// rule, so each entry is reported on its own line and nothing is written.
TEST(ZipHostileTest, SixteenBitCountThatWrapsIsNoDamage) {
    // 65538 entries leave 65538 - 65536 = 2 in the 16-bit count.
    constexpr size_t kEntries = 65536 + 2;
    std::vector<TestEntry> entries(kEntries);
    // The '?' is what gets each name refused. Empty stored entries keep the archive small and
    // quick to build.
    for (size_t i = 0; i < kEntries; ++i) entries[i] = {.name = std::to_string(i) + "?", .method = 0};
    const std::string zip = BuildZip(entries);
    // Checks the premise first: had the builder written another count, the rest would prove
    // nothing about wrapping.
    ASSERT_EQ(ReadLe(zip, EndRecordAt(zip) + 10, 2), 2u);
    Sandbox sandbox;
    const Report report = sandbox.Extract(zip);
    EXPECT_FALSE(report.inputRefused);
    // One problem per entry and no more, so the wrapped count itself must not be reported.
    ASSERT_EQ(report.problems.size(), kEntries);
    EXPECT_EQ(report.problems.back().entry, std::to_wstring(kEntries - 1) + L"?");
    EXPECT_EQ(report.problems.back().failure,
              (Failure{.kind = FailureKind::EntryNameRefused,
                       .number = static_cast<uint64_t>(output::NameProblem::BadCharacter)}));
}

}  // namespace
}  // namespace tolvane::archiver
