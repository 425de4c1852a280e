// BinHex 4.0 through our encoder: the header, the data fork given as it is decoded, the
// resource fork counted, every CRC checked; run-length coding at its edges; damage to each
// section found by its CRC; fed whole, a byte at a time and in random pieces.
#include <gtest/gtest.h>

#include <string>

#include "archiver/encodings/binhex_decoder.h"
#include "archiver/tests/encodings/feeding.h"
#include "archiver/tests/encodings/test_encoders.h"

namespace tolvane::archiver::encodings::testing {
namespace {

struct Decoded {
    Bytes data;
    BinHexHeader header;
    BinHexStatus status;
    size_t consumed = 0;
};

Decoded DecodeText(const std::string& text, Feeding feeding, uint32_t seed = 9) {
    BinHexDecoder decoder;
    Decoded result;
    const Bytes input = ToBytes(text);
    size_t at = 0;
    for (const size_t piece : PieceSizes(input.size(), feeding, seed)) {
        const size_t used = decoder.Decode({input.data() + at, piece}, result.data);
        result.consumed += used;
        if (used < piece) break;
        at += piece;
    }
    result.header = decoder.header();
    result.status = decoder.status();
    return result;
}

Bytes Runs() {
    // Runs of every length around the coding's edges, 0x90 alone, doubled and in runs.
    Bytes data;
    for (const size_t run : {1, 2, 3, 4, 254, 255, 256, 600})
        for (const uint8_t byte : {uint8_t{0x41}, uint8_t{0x90}, uint8_t{0x00}}) data.insert(data.end(), run, byte);
    const Bytes noise = RandomBytes(3000, 4);
    data.insert(data.end(), noise.begin(), noise.end());
    return data;
}

TEST(BinHexDecoderTest, DecodesEveryForkShapeEveryFeeding) {
    struct Shape {
        const char* what;
        BinHexFile file;
    } shapes[] = {
        {"data fork alone", {.name = "photo.jpg", .data = RandomBytes(5000, 1)}},
        {"both forks", {.name = "App", .type = 0x4150504C, .creator = 0x3F3F3F3F, .flags = 0x0100,
                        .data = RandomBytes(700, 2), .resource = RandomBytes(333, 3)}},
        {"runs of every length", {.name = "runs", .data = Runs()}},
        {"empty forks", {.name = "empty"}},
        {"no run-length coding", {.name = "plain", .data = Runs(), .runLength = false}},
        {"a name of 63", {.name = std::string(63, 'n'), .data = RandomBytes(10, 5)}},
    };
    for (const Shape& shape : shapes) {
        const std::string text = BinHexText(shape.file) + "after the file\n";
        for (const Feeding feeding : kFeedings) {
            SCOPED_TRACE(std::string(shape.what) + ", " + FeedingName(feeding));
            const Decoded d = DecodeText(text, feeding);
            EXPECT_EQ(d.data, shape.file.data);
            EXPECT_EQ(d.header.name, shape.file.name);
            EXPECT_EQ(d.header.type, shape.file.type);
            EXPECT_EQ(d.header.creator, shape.file.creator);
            EXPECT_EQ(d.header.flags, shape.file.flags);
            EXPECT_EQ(d.header.dataLength, shape.file.data.size());
            EXPECT_EQ(d.header.resourceLength, shape.file.resource.size());
            EXPECT_EQ(d.status.resourceSkipped, shape.file.resource.size());
            EXPECT_EQ(d.status.headerCrc, BinHexCrc::Held);
            EXPECT_EQ(d.status.dataCrc, BinHexCrc::Held);
            EXPECT_EQ(d.status.resourceCrc, BinHexCrc::Held);
            EXPECT_TRUE(d.status.complete);
            EXPECT_TRUE(d.status.closed);
            EXPECT_EQ(d.status.strayCharacters, 0u);
            // It stops at the closing ':', so the caller reads on after it.
            EXPECT_EQ(text.substr(d.consumed), "\nafter the file\n");
        }
    }
}

// Damage in each section, by flipping one character of the text inside it: each section's
// CRC says which was hit.
TEST(BinHexDecoderTest, EachSectionsCrcFindsItsDamage) {
    BinHexFile file{.name = "damaged", .data = RandomBytes(3000, 6), .resource = RandomBytes(3000, 7), .runLength = false};
    const std::string text = BinHexText(file);
    const size_t bodyStart = text.find(':') + 1;
    struct Row {
        const char* section;
        size_t streamByte;  // a byte of the decoded stream inside the section
        BinHexCrc header, data, resource;
    } rows[] = {
        {"header", 3, BinHexCrc::Failed, BinHexCrc::Held, BinHexCrc::Held},
        {"data fork", 30 + 1500, BinHexCrc::Held, BinHexCrc::Failed, BinHexCrc::Held},
        {"resource fork", 30 + 3002 + 1500, BinHexCrc::Held, BinHexCrc::Held, BinHexCrc::Failed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.section);
        // The text's character for that stream byte: 4 characters per 3 bytes, lines of 64
        // characters (the first holds the opening ':').
        const size_t charIndex = 1 + row.streamByte * 4 / 3;
        const size_t at = bodyStart - 1 + charIndex + charIndex / 64;
        std::string damaged = text;
        damaged[at] = damaged[at] == 'A' ? 'B' : 'A';
        const Decoded d = DecodeText(damaged, Feeding::RandomPieces);
        EXPECT_EQ(d.status.headerCrc, row.header);
        EXPECT_EQ(d.status.dataCrc, row.data);
        EXPECT_EQ(d.status.resourceCrc, row.resource);
    }
}

TEST(BinHexDecoderTest, ReportsWhatIsMissingOrOutOfPlace) {
    BinHexFile file{.name = "cut", .data = RandomBytes(2000, 8)};
    const std::string text = BinHexText(file);
    const Decoded cut = DecodeText(text.substr(0, text.size() / 2), Feeding::Whole);
    EXPECT_TRUE(cut.status.headerRead);
    EXPECT_FALSE(cut.status.closed);
    EXPECT_FALSE(cut.status.complete);
    EXPECT_EQ(cut.status.dataCrc, BinHexCrc::NotYet);
    EXPECT_LT(cut.data.size(), file.data.size());
    EXPECT_EQ(Bytes(file.data.begin(), file.data.begin() + static_cast<ptrdiff_t>(cut.data.size())), cut.data);

    std::string stray = text;
    stray.insert(stray.find(':') + 10, "~|~");
    const Decoded strayed = DecodeText(stray, Feeding::Whole);
    EXPECT_EQ(strayed.status.strayCharacters, 3u);
    EXPECT_EQ(strayed.data, file.data);

    const Decoded none = DecodeText("no colon here\n", Feeding::Whole);
    EXPECT_FALSE(none.status.started);
    EXPECT_TRUE(none.data.empty());
}

}  // namespace
}  // namespace tolvane::archiver::encodings::testing
