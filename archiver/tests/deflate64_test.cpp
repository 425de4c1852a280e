// The deflate64 decoder on streams written here bit by bit, where what must come out is
// worked out by a literal model of the format: the codes only deflate64 has (length code
// 285 with 16 extra bits, distance codes 30 and 31), every split of the input and output,
// and damaged streams. Archives made by 7-Zip are read in program_test.cpp.
#include <gtest/gtest.h>

#include <random>

#include "archiver/tests/decoder_feed.h"
#include "archiver/tests/failure_kind.h"
#include "archiver/tests/sandbox.h"
#include "archiver/tests/zip_builder.h"

namespace tolvane::unpack {
namespace {

using testing::BitWriter;
using testing::DecodeAll;
using testing::Feed;
using tolvane::testing::Utf8;

constexpr uint16_t kDeflate64 = 9;

// A stream and the bytes the model says it holds.
struct Stream {
    BitWriter bits;
    std::string model;

    void StoredBlock(const std::string& data) {
        bits.Bits(0, 1);
        bits.Bits(0, 2);
        bits.AlignToByte();
        bits.Bits(static_cast<uint32_t>(data.size()), 16);
        bits.Bits(static_cast<uint32_t>(data.size()) ^ 0xFFFF, 16);
        for (const char c : data) bits.Bits(static_cast<uint8_t>(c), 8);
        model += data;
    }
    void FixedBlock(bool last) {
        bits.Bits(last ? 1 : 0, 1);
        bits.Bits(1, 2);
    }
    // The fixed code of a literal or length symbol.
    void Symbol(unsigned symbol) {
        if (symbol < 144) bits.Code(0x30 + symbol, 8);
        else if (symbol < 256) bits.Code(0x190 + symbol - 144, 9);
        else if (symbol < 280) bits.Code(symbol - 256, 7);
        else bits.Code(0xC0 + symbol - 280, 8);
    }
    void Literal(char c) {
        Symbol(static_cast<uint8_t>(c));
        model += c;
    }
    // A match by its codes and extra bits; the model copies byte by byte, as the format
    // defines it.
    void Match(unsigned lengthSymbol, uint32_t lengthBase, unsigned lengthExtraBits, uint32_t lengthExtra,
               unsigned distanceSymbol, uint32_t distanceBase, unsigned distanceExtraBits, uint32_t distanceExtra) {
        Symbol(lengthSymbol);
        bits.Bits(lengthExtra, lengthExtraBits);
        bits.Code(distanceSymbol, 5);
        bits.Bits(distanceExtra, distanceExtraBits);
        const size_t length = lengthBase + lengthExtra;
        const size_t distance = distanceBase + distanceExtra;
        for (size_t i = 0; i < length; ++i) model += model[model.size() - distance];
    }
    void EndOfBlock() { Symbol(256); }
};

std::string RandomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// History beyond 49153 bytes, then deflate64's own codes: a match of 1003 bytes (length
// code 285, base 3 and 16 extra bits), distances from codes 31 and 30, a long overlapping
// match of distance 1, and a match as long as the format allows.
Stream Deflate64Codes() {
    Stream stream;
    stream.StoredBlock(RandomBytes(60000, 1));
    stream.StoredBlock(RandomBytes(5000, 2));
    stream.FixedBlock(true);
    stream.Literal('x');
    stream.Match(285, 3, 16, 1000, 31, 49153, 14, 5000);
    stream.Match(257, 3, 0, 0, 30, 32769, 14, 100);
    stream.Match(285, 3, 16, 65535, 0, 1, 0, 0);
    stream.Match(284, 227, 5, 30, 29, 24577, 13, 8191);
    stream.Literal('y');
    stream.EndOfBlock();
    return stream;
}

TEST(Deflate64Test, CodesOnlyDeflate64HasDecodeAsTheFormatDefines) {
    Stream stream = Deflate64Codes();
    const std::string input = stream.bits.Take();
    // Whole, byte by byte in and out, and splits that cut symbols and matches apart.
    const Feed feeds[] = {{1 << 20, 1 << 20}, {1, 1}, {7, 100}, {1000, 4096}, {65536, 3}};
    for (const Feed& feed : feeds) {
        SCOPED_TRACE("input piece " + std::to_string(feed.inputPiece) + ", output room " + std::to_string(feed.outputRoom));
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
    const Report report = sandbox.Unpack(testing::BuildZip({good, described, damaged}));
    EXPECT_EQ(report.extracted, 2u);
    ASSERT_EQ(report.problems.size(), 1u) << testing::ProblemsText(report);
    EXPECT_EQ(report.problems[0].entry, L"damaged.bin");
    EXPECT_EQ(report.problems[0].failure.kind, FailureKind::EndsEarly);
    const testing::Tree expected{{L"described.bin", stream.model}, {L"good.bin", stream.model}};
    EXPECT_TRUE(sandbox.Inside() == expected);
}

}  // namespace
}  // namespace tolvane::unpack
