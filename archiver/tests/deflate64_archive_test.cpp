// Deflate64 streams inside archives: what the extraction makes of good and damaged entries.
#include <gtest/gtest.h>

#include "archiver/tests/deflate64_streams.h"
#include "archiver/tests/failure_kind.h"
#include "archiver/tests/sandbox.h"
#include "archiver/tests/zip_builder.h"

namespace tolvane::archiver {
namespace {

using testing::Deflate64Codes;
using testing::kDeflate64;
using testing::Stream;

// Through the archive: good deflate64 entries are written, with their sizes in the local
// header or after the data and in zip64 fields alike; a damaged one beside them is
// reported by name and leaves no file.
TEST(Deflate64Test, ArchiveEntriesAreExtractedOrReportedAlone) {
    Stream stream = Deflate64Codes();
    const std::string input = stream.bits.Take();
    testing::TestEntry good{.name = "good.bin", .data = stream.model, .method = kDeflate64};
    good.storedBytes = input;
    testing::TestEntry described = good;
    described.name = "described.bin";
    described.dataDescriptor = true;
    described.zip64 = true;
    testing::TestEntry damaged{.name = "damaged.bin", .data = stream.model, .method = kDeflate64};
    damaged.storedBytes = input.substr(0, input.size() / 2);
    testing::Sandbox sandbox;
    const Report report = sandbox.Extract(testing::BuildZip({good, described, damaged}));
    EXPECT_EQ(report.extracted, 2u);
    ASSERT_EQ(report.problems.size(), 1u) << testing::ProblemsText(report);
    EXPECT_EQ(report.problems[0].entry, L"damaged.bin");
    EXPECT_EQ(report.problems[0].failure.kind, FailureKind::EndsEarly);
    const testing::Tree expected{{L"described.bin", stream.model}, {L"good.bin", stream.model}};
    EXPECT_TRUE(sandbox.Inside() == expected);
}

}  // namespace
}  // namespace tolvane::archiver
