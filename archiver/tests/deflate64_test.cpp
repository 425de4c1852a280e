// The deflate64 decoder on streams written here bit by bit, where what must come out is
// worked out by a literal model of the format: the codes only deflate64 has (length code
// 285 with 16 extra bits, distance codes 30 and 31), every split of the input and output,
// and damaged streams. Archives made by 7-Zip are read in program_test.cpp; the streams
// inside our own archives in deflate64_archive_test.cpp.
#include <gtest/gtest.h>

#include "archiver/tests/decoder_feed.h"
#include "archiver/tests/deflate64_streams.h"
#include "archiver/tests/failure_kind.h"

namespace tolvane::archiver {
namespace {

using testing::BitWriter;
using testing::DecodeAll;
using testing::Deflate64Codes;
using testing::Feed;
using testing::kDeflate64;
using testing::RandomBytes;
using testing::Stream;

TEST(Deflate64Test, CodesOnlyDeflate64HasDecodeAsTheFormatDefines) {
    Stream stream = Deflate64Codes();
    const std::string input = stream.bits.Take();
    // Whole, byte by byte in and out, and splits that cut symbols and matches apart.
    const Feed feeds[] = {{1 << 20, 1 << 20}, {1, 1}, {7, 100}, {1000, 4096}, {65536, 3}};
    for (const Feed& feed : feeds) {
        SCOPED_TRACE("input piece " + std::to_string(feed.inputPiece) + ", output room " +
                     std::to_string(feed.outputRoom));
        const std::string out = DecodeAll({kDeflate64, 0, stream.model.size()}, input, feed);
        ASSERT_EQ(out.size(), stream.model.size());
        EXPECT_TRUE(out == stream.model);
    }
}

struct DamageCase {
    const char* label;
    std::string input;
    FailureKind fault;
};

std::vector<DamageCase> DamageCases() {
    std::vector<DamageCase> cases;
    BitWriter reserved;
    reserved.Bits(1, 1);
    reserved.Bits(3, 2);
    cases.push_back({"a block of the reserved type", reserved.Take(), FailureKind::Damaged});

    Stream tooFar;
    tooFar.FixedBlock(true);
    tooFar.Literal('a');
    tooFar.bits.Code(1, 7);  // length 3 ...
    tooFar.bits.Code(1, 5);  // ... from 2 bytes back, with 1 decoded
    tooFar.EndOfBlock();
    cases.push_back({"a match reaching before the start", tooFar.bits.Take(), FailureKind::Damaged});

    BitWriter badLength;
    badLength.Bits(1, 1);
    badLength.Bits(0, 2);
    badLength.AlignToByte();
    badLength.Bits(5, 16);
    badLength.Bits(5, 16);  // not the complement
    cases.push_back({"a stored block whose length check fails", badLength.Take() + "abcde", FailureKind::Damaged});

    Stream badSymbol;
    badSymbol.FixedBlock(true);
    badSymbol.Symbol(286);
    cases.push_back({"length symbol 286", badSymbol.bits.Take(), FailureKind::Damaged});

    Stream whole = Deflate64Codes();
    const std::string input = whole.bits.Take();
    cases.push_back({"cut inside the stored data", input.substr(0, 30000), FailureKind::EndsEarly});
    cases.push_back({"cut inside the coded block", input.substr(0, input.size() - 3), FailureKind::EndsEarly});
    cases.push_back({"no data at all", "", FailureKind::EndsEarly});
    return cases;
}

TEST(Deflate64Test, DamagedStreamsAreRefusedWithTheirFault) {
    for (const DamageCase& row : DamageCases()) {
        SCOPED_TRACE(row.label);
        for (const size_t piece : {size_t{1}, size_t{1} << 20}) {
            EXPECT_EQ(testing::KindThrownBy([&] { DecodeAll({kDeflate64, 0, 1 << 20}, row.input, {piece, 1 << 16}); }),
                      row.fault);
        }
    }
}

}  // namespace
}  // namespace tolvane::archiver
