// Damaged and hostile archives. In each case the working folder already holds a file the
// damaged entry is named after, and overwriting is allowed: it must survive, nothing may
// change outside the working folder, no temporary file may be left, and the report must
// say what happened.
#include <gtest/gtest.h>

#include <random>

#include "archiver/tests/sandbox.h"
#include "archiver/tests/zip_builder.h"

namespace tolvane::unpack {
namespace {

using testing::BuildZip;
using testing::Sandbox;
using testing::TestEntry;
using testing::Tree;
using tolvane::testing::Utf8;

const std::string kPrecious = "precious contents that must survive";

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

std::string Zip(TestEntry victim) { return BuildZip({std::move(victim), Other()}); }

void Patch(std::string& bytes, size_t at, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

size_t EndRecordAt(const std::string& zip) { return zip.rfind(std::string("PK\x05\x06", 4)); }

enum class Outcome {
    Refused,      // nothing extracted; the input as a whole is reported
    EntryFailed,  // the damaged entry reported, its neighbour extracted
};

struct DamageCase {
    const char* label;
    std::string input;
    Outcome outcome;
    const wchar_t* reason;
};

std::vector<DamageCase> DamageCases() {
    const std::string good = Zip(Victim());
    std::vector<DamageCase> cases;
    cases.push_back({"cut in the middle", good.substr(0, good.size() / 2), Outcome::Refused, L"end is missing"});
    cases.push_back({"end record cut", good.substr(0, good.size() - 5), Outcome::Refused, L"end is missing"});
    cases.push_back({"not an archive", Data(5000), Outcome::Refused, L"neither a zip archive nor"});
    cases.push_back({"empty input", "", Outcome::Refused, L"neither a zip archive nor"});

    TestEntry entry = Victim();
    entry.crc = testing::Crc32(kVictimData) ^ 0x10;
    cases.push_back({"wrong CRC", Zip(entry), Outcome::EntryFailed, L"CRC does not match"});

    entry = Victim();
    entry.declaredOffset = 1ull << 30;
    cases.push_back({"local offset past the end", Zip(entry), Outcome::Refused, L"bad offset"});
    entry.declaredOffset = 7;
    cases.push_back({"local offset into data", Zip(entry), Outcome::Refused, L"bad offset"});

    std::string bytes = good;
    const size_t end = EndRecordAt(bytes);
    Patch(bytes, end + 16, 0x7FFFFFFF, 4);
    cases.push_back({"directory offset too large", bytes, Outcome::Refused, L"directory offset is wrong"});
    bytes = good;
    Patch(bytes, end + 16, good.size() - 22 - 200, 4);  // too small: every offset shifts
    cases.push_back({"directory offset too small", bytes, Outcome::Refused, L"bad offset"});
    bytes = good;
    Patch(bytes, end + 12, 1u << 30, 4);
    cases.push_back({"directory size too large", bytes, Outcome::Refused, L"directory size is wrong"});
    bytes = good;
    Patch(bytes, end + 8, 9, 2);
    Patch(bytes, end + 10, 9, 2);
    cases.push_back({"more entries claimed than present", bytes, Outcome::Refused, L"cut short"});

    entry = Victim();
    entry.zip64 = true;  // room for sizes beyond 32 bits
    entry.declaredUncompressed = 1ull << 50;
    cases.push_back({"huge declared size", Zip(entry), Outcome::Refused, L"free"});
    entry.declaredUncompressed = kVictimData.size() / 2;
    cases.push_back({"inflates past its declared size", Zip(entry), Outcome::EntryFailed, L"past its declared size"});
    entry.declaredUncompressed = kVictimData.size() + 1000;
    cases.push_back({"shorter than declared", Zip(entry), Outcome::EntryFailed, L"shorter than its declared size"});

    entry = Victim();
    entry.zip64 = true;
    entry.declaredCompressed = 1ull << 40;
    cases.push_back({"compressed size past the end", Zip(entry), Outcome::Refused, L"runs outside"});
    entry = Victim();
    entry.declaredCompressed = testing::Deflate(kVictimData).size() + 60;  // into the next entry
    cases.push_back({"data runs into the next entry", Zip(entry), Outcome::Refused, L"overlap"});
    entry = Other();
    entry.declaredCompressed = testing::Deflate(kOtherData).size() + 30;  // into the central directory
    cases.push_back({"data runs into the directory", BuildZip({Victim(), entry}), Outcome::Refused, L"runs outside"});

    TestEntry first = Victim();
    first.name = "first.txt";
    TestEntry shared = Victim();
    shared.shareLocalHeaderOf = 0;  // one compressed stream, many entries: a zip bomb
    cases.push_back({"entries share their data", BuildZip({first, Other(), shared}), Outcome::Refused, L"overlap"});

    entry = Victim();
    entry.storedBytes = std::string(64, '\xFF');  // a block of the reserved type
    cases.push_back({"damaged deflate data", Zip(entry), Outcome::EntryFailed, L"damaged"});
    entry = Victim();
    entry.storedBytes = testing::Deflate(kVictimData).substr(0, 1000);
    cases.push_back({"deflate data cut short", Zip(entry), Outcome::EntryFailed, L"ends early"});
    entry = Victim();
    entry.method = 0;
    entry.declaredCompressed = kVictimData.size() - 3;
    cases.push_back({"stored sizes disagree", Zip(entry), Outcome::EntryFailed, L"sizes differ"});

    bytes = BuildZip({Victim(), Other()}, {.zip64End = true});
    bytes[bytes.rfind(std::string("PK\x06\x06", 4)) + 2] = 'X';
    cases.push_back({"zip64 end record damaged", bytes, Outcome::Refused, L"zip64 end record is missing"});
    return cases;
}

TEST(ZipHostileTest, DamagedArchivesNeverHurtExistingFiles) {
    for (const DamageCase& row : DamageCases()) {
        SCOPED_TRACE(row.label);
        Sandbox sandbox;
        tolvane::testing::WriteBytes(sandbox.out() + L"\\victim.txt", kPrecious);
        const Tree outside = sandbox.Outside();
        const Report report = sandbox.Unpack(row.input, true);

        EXPECT_EQ(sandbox.Outside(), outside);
        Tree expected{{L"victim.txt", kPrecious}};
        if (row.outcome == Outcome::EntryFailed) expected[L"other.txt"] = kOtherData;
        EXPECT_EQ(sandbox.Inside(), expected);
        EXPECT_EQ(report.inputRefused, row.outcome == Outcome::Refused);
        EXPECT_EQ(report.extracted, row.outcome == Outcome::Refused ? 0u : 1u);
        ASSERT_EQ(report.problems.size(), 1u) << testing::ProblemsText(report);
        EXPECT_NE(report.problems[0].find(row.reason), std::wstring::npos) << Utf8(report.problems[0]);
        if (row.outcome == Outcome::EntryFailed) {
            EXPECT_EQ(report.problems[0].rfind(L"victim.txt: ", 0), 0u) << Utf8(report.problems[0]);
        }
    }
}

}  // namespace
}  // namespace tolvane::unpack
