// The shrink and implode decoders on streams written here bit by bit: what they hold by a
// literal reading of the format, every split of input and output, and damaged streams.
// Archives of every variant, made by our encoder and read back by 7-Zip, are unpacked in
// program_test.cpp.
#include <gtest/gtest.h>

#include "archiver/tests/decoder_feed.h"
#include "archiver/tests/failure_kind.h"

namespace tolvane::archiver {
namespace {

using testing::BitWriter;
using testing::Coding;
using testing::DecodeAll;
using testing::Feed;

std::string ShrinkCodes(std::initializer_list<std::pair<unsigned, unsigned>> codes) {
    BitWriter bits;
    for (const auto& [code, size] : codes) bits.Bits(code, size);
    return bits.Take();
}

// "a", "b", then 257 ("ab", added when "b" came), then 259: the code being added as it is
// read, the previous string and its own first byte ("aba"); then one bit more for codes
// and "a" in ten bits.
const std::string kShrunk = ShrinkCodes({{'a', 9}, {'b', 9}, {257, 9}, {259, 9}, {256, 9}, {1, 9}, {'a', 10}});
const std::string kUnshrunk = "a" "b" "ab" "aba" "a";

// Two trees (lengths, distances) of 64 codes of six bits each; literals as plain bytes.
// Inverted, a six-bit canonical code is the symbol's number with every bit flipped.
struct Imploded {
    BitWriter bits;

    Imploded() {
        for (int tree = 0; tree < 2; ++tree) {
            bits.Bits(3, 8);  // four runs follow
            for (int run = 0; run < 4; ++run) bits.Bits(0xF5, 8);  // sixteen symbols of six bits
        }
    }
    void Literal(char c) {
        bits.Bits(1, 1);
        bits.Bits(static_cast<uint8_t>(c), 8);
    }
    void Match(unsigned distance, unsigned length) {  // the window's 4 KiB, length from 2
        bits.Bits(0, 1);
        bits.Bits((distance - 1) & 63, 6);
        bits.Code(~((distance - 1) >> 6) & 63, 6);
        bits.Code(~(length - 2) & 63, 6);
    }
};

std::string ImplodedText() {
    Imploded stream;
    stream.Literal('a');
    stream.Match(1, 5);
    stream.Literal('b');
    stream.Match(2, 4);
    return stream.bits.Take();
}
const std::string kExploded = "aaaaaa" "b" "abab";

constexpr uint16_t kShrink = 1;
constexpr uint16_t kImplode = 6;  // flags 0: the 4 KiB window and two trees

struct GoodCase {
    const char* label;
    Coding coding;
    std::string input;
    std::string output;
};

TEST(OldMethodsTest, StreamsDecodeAsTheFormatDefines) {
    Imploded beforeStart;
    beforeStart.Match(10, 3);  // the window starts out as zeros
    beforeStart.Literal('z');
    const GoodCase cases[] = {
        {"shrink", {kShrink, 0, kUnshrunk.size()}, kShrunk, kUnshrunk},
        {"shrink, stopped by the declared size", {kShrink, 0, 4}, kShrunk, "abab"},
        {"implode", {kImplode, 0, kExploded.size()}, ImplodedText(), kExploded},
        {"implode, a match before the start", {kImplode, 0, 4}, beforeStart.bits.Take(),
         std::string(3, '\0') + "z"},
    };
    const Feed feeds[] = {{1 << 20, 1 << 20}, {1, 1}, {3, 2}};
    for (const GoodCase& row : cases) {
        for (const Feed& feed : feeds) {
            SCOPED_TRACE(std::string(row.label) + ", input piece " + std::to_string(feed.inputPiece));
            EXPECT_EQ(DecodeAll(row.coding, row.input, feed), row.output);
        }
    }
}

struct DamageCase {
    const char* label;
    Coding coding;
    std::string input;
    FailureKind fault;
};

TEST(OldMethodsTest, DamagedStreamsAreRefusedWithTheirFault) {
    using enum FailureKind;
    BitWriter shortTree;
    shortTree.Bits(0, 8);
    shortTree.Bits(0xF5, 8);  // sixteen lengths where 64 are due
    BitWriter overfullTree;
    overfullTree.Bits(3, 8);
    for (int run = 0; run < 4; ++run) overfullTree.Bits(0xF0, 8);  // 64 codes of one bit
    const std::string imploded = ImplodedText();
    const DamageCase cases[] = {
        {"shrink: a code past the next one", {kShrink, 0, 10}, ShrinkCodes({{'a', 9}, {300, 9}}), Damaged},
        {"shrink: a string code first", {kShrink, 0, 10}, ShrinkCodes({{257, 9}}), Damaged},
        {"shrink: an unknown escape", {kShrink, 0, 10}, ShrinkCodes({{'a', 9}, {256, 9}, {3, 9}}), Damaged},
        {"shrink: codes past 13 bits",
         {kShrink, 0, 10},
         ShrinkCodes({{'a', 9},
                      {256, 9},
                      {1, 9},
                      {256, 10},
                      {1, 10},
                      {256, 11},
                      {1, 11},
                      {256, 12},
                      {1, 12},
                      {256, 13},
                      {1, 13}}),
         Damaged},
        {"shrink: cut short", {kShrink, 0, kUnshrunk.size() + 5}, kShrunk, EndsEarly},
        {"implode: a tree of too few lengths", {kImplode, 0, 10}, shortTree.Take(), Damaged},
        {"implode: a tree of more codes than fit", {kImplode, 0, 10}, overfullTree.Take(), Damaged},
        {"implode: cut in the trees", {kImplode, 0, kExploded.size()}, imploded.substr(0, 5), EndsEarly},
        {"implode: cut in the data", {kImplode, 0, kExploded.size() + 3}, imploded, EndsEarly},
    };
    for (const DamageCase& row : cases) {
        SCOPED_TRACE(row.label);
        for (const size_t piece : {size_t{1}, size_t{1} << 20}) {
            EXPECT_EQ(testing::KindThrownBy([&] { DecodeAll(row.coding, row.input, {piece, 1 << 16}); }), row.fault);
        }
    }
}

}  // namespace
}  // namespace tolvane::archiver
