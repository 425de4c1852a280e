// Files put together from parts: parts placed by offset in any order, copies of one part
// settled by their checks, missing parts left as zeros at their offsets; numbered parts
// joined in number order whatever order they came in. The model of each case is the
// original bytes: what must stand in the file, and where.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "archiver/assembly/crc32_combine.h"
#include "archiver/assembly/marked_name.h"
#include "archiver/assembly/numbered_file.h"
#include "archiver/assembly/placed_file.h"
#include "archiver/fuzz/memory_io.h"

namespace tolvane::archiver::assembly {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Original(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

uint32_t Crc(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(::crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// One part as a poster sent it: where it belongs, and what it decodes to (its bytes may be
// damaged, cut short or long), with the CRC it gives, if any.
struct Sent {
    ByteRange range;
    Bytes bytes;
    std::optional<uint32_t> givenCrc;
    bool whole = true;
};

Sent PartOf(const Bytes& original, ByteRange range, bool withCrc = true) {
    Bytes bytes(original.begin() + range.begin, original.begin() + range.end);
    return {range, bytes, withCrc ? std::optional(Crc(bytes)) : std::nullopt};
}

Sent Damaged(Sent part) {
    part.bytes[part.bytes.size() / 2] ^= 0x40;  // the CRC given stays the original's
    return part;
}

std::vector<Sent> Split(const Bytes& original, size_t partSize, bool withCrc = true) {
    std::vector<Sent> parts;
    for (size_t at = 0; at < original.size(); at += partSize)
        parts.push_back(PartOf(original, {at, std::min(original.size(), at + partSize)}, withCrc));
    return parts;
}

struct Put {
    fuzz::MemoryFile file;
    PlacedOutcome outcome;
};

// Feeds the parts in the order given, each in a few writes, as a decoder hands them over.
Put Assemble(const std::vector<Sent>& parts, uint64_t size, std::optional<uint32_t> fileCrc) {
    Put put;
    PlacedFile placed(put.file, size);
    uint32_t source = 0;
    for (const Sent& part : parts) {
        placed.BeginPart(part.range, ++source);
        for (size_t at = 0; at < part.bytes.size(); at += 777)
            placed.Write(std::span(part.bytes).subspan(at, std::min<size_t>(777, part.bytes.size() - at)));
        placed.EndPart(Crc(part.bytes), part.givenCrc, part.whole);
    }
    put.outcome = placed.Finish(fileCrc ? std::vector<uint32_t>{*fileCrc} : std::vector<uint32_t>{});
    return put;
}

Bytes WithZeros(Bytes bytes, ByteRange range) {
    std::fill(bytes.begin() + range.begin, bytes.begin() + range.end, 0);
    return bytes;
}

TEST(PlacedFile, PartsInAnyOrderMakeTheFile) {
    const Bytes original = Original(100'000, 1);
    std::vector<Sent> parts = Split(original, 7'000);
    std::shuffle(parts.begin(), parts.end(), std::mt19937(2));
    const Put put = Assemble(parts, original.size(), Crc(original));
    EXPECT_EQ(put.outcome.state, FileState::Complete);
    EXPECT_EQ(put.file.bytes(), original);
    EXPECT_TRUE(put.outcome.missing.empty());
    ASSERT_TRUE(put.outcome.crc.has_value());
    EXPECT_EQ(*put.outcome.crc, Crc(original));
}

// Two posters' copies of one file, cut into parts of other sizes, interleaved: every byte is
// where it belongs, whichever copy it came from.
TEST(PlacedFile, CopiesCutDifferentlyMakeOneFile) {
    const Bytes original = Original(50'000, 3);
    std::vector<Sent> parts = Split(original, 6'000);
    for (Sent& part : Split(original, 9'500)) parts.push_back(part);
    std::shuffle(parts.begin(), parts.end(), std::mt19937(4));
    const Put put = Assemble(parts, original.size(), Crc(original));
    EXPECT_EQ(put.outcome.state, FileState::Complete);
    EXPECT_EQ(put.file.bytes(), original);
    EXPECT_TRUE(put.outcome.disagreeing.empty());
}

TEST(PlacedFile, AMissingPartLeavesZerosAtItsOffsets) {
    const Bytes original = Original(30'000, 5);
    struct Case {
        const char* label;
        size_t left;  // the part left out
    };
    for (const Case c : {Case{"first", 0}, Case{"middle", 2}, Case{"last", 4}}) {
        SCOPED_TRACE(c.label);
        std::vector<Sent> parts = Split(original, 7'000);
        const ByteRange gone = parts[c.left].range;
        parts.erase(parts.begin() + static_cast<long>(c.left));
        const Put put = Assemble(parts, original.size(), Crc(original));
        EXPECT_EQ(put.outcome.state, FileState::MissingParts);
        EXPECT_EQ(put.outcome.missing, std::vector<ByteRange>{gone});
        EXPECT_EQ(put.file.bytes(), WithZeros(original, gone)) << "bytes shifted or wrong";
    }
}

// A copy whose CRC holds wins over one whose CRC fails, whichever came first; copies as good
// as each other keep the first, and when they differ the file's CRC settles it or the file
// is marked.
TEST(PlacedFile, CopiesOfAPartAreSettledByTheirChecks) {
    const Bytes original = Original(21'000, 6);
    const std::vector<Sent> good = Split(original, 7'000);
    const Sent badMiddle = Damaged(good[1]);
    Sent uncheckedMiddle = Damaged(good[1]);
    uncheckedMiddle.givenCrc.reset();
    struct Case {
        const char* label;
        std::vector<Sent> parts;
        std::optional<uint32_t> fileCrc;
        FileState state;
        bool originalKept;
    };
    const std::vector<Case> cases = {
        {"bad copy first, good second", {good[0], badMiddle, good[2], good[1]}, Crc(original), FileState::Complete, true},
        {"good copy first, bad second", {good[0], good[1], good[2], badMiddle}, Crc(original), FileState::Complete, true},
        {"the bad copy alone", {good[0], badMiddle, good[2]}, Crc(original), FileState::CrcError, false},
        {"a checked copy over an unchecked one", {good[0], uncheckedMiddle, good[2], good[1]}, std::nullopt,
         FileState::Complete, true},
        // Neither copy gives a CRC: the first stays, and the file's CRC says it is wrong.
        {"unchecked copies differ, the file's CRC settles", {good[0], uncheckedMiddle, good[2], {good[1].range, good[1].bytes, std::nullopt}},
         Crc(original), FileState::CrcError, false},
        {"unchecked copies differ, nothing settles", {good[0], {good[1].range, good[1].bytes, std::nullopt}, good[2], uncheckedMiddle},
         std::nullopt, FileState::CrcError, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Put put = Assemble(c.parts, original.size(), c.fileCrc);
        EXPECT_EQ(put.outcome.state, c.state);
        EXPECT_EQ(put.file.bytes() == original, c.originalKept);
        EXPECT_TRUE(put.outcome.missing.empty());
    }
}

TEST(PlacedFile, PartsOfTheWrongSizeMarkTheFile) {
    const Bytes original = Original(20'000, 7);
    std::vector<Sent> cut = Split(original, 5'000);
    cut[1].bytes.resize(3'000);
    cut[1].whole = false;
    std::vector<Sent> pastEnd = Split(original, 5'000);
    pastEnd.back().range.end += 10;
    std::vector<Sent> tooLong = Split(original, 5'000);
    tooLong[2].bytes.push_back(0x55);
    for (const auto& [label, parts] : {std::pair{"a part cut short", cut}, std::pair{"a part past the end", pastEnd},
                                       std::pair{"a part longer than its range", tooLong}}) {
        SCOPED_TRACE(label);
        const Put put = Assemble(parts, original.size(), std::nullopt);
        EXPECT_NE(put.outcome.state, FileState::Complete);
        EXPECT_EQ(put.outcome.badParts.size(), 1u);
    }
    // The bytes a cut part gave stand where they belong, the rest of its range is missing.
    const Put put = Assemble(cut, original.size(), std::nullopt);
    EXPECT_EQ(put.outcome.state, FileState::MissingParts);
    EXPECT_EQ(put.outcome.missing, (std::vector<ByteRange>{{8'000, 10'000}}));
    EXPECT_EQ(put.file.bytes(), WithZeros(original, {8'000, 10'000}));
}

TEST(PlacedFile, TheFilesCrcIsChecked) {
    const Bytes original = Original(10'000, 8);
    const Put put = Assemble(Split(original, 4'000, false), original.size(), Crc(original) ^ 1);
    EXPECT_EQ(put.outcome.state, FileState::CrcError);
    EXPECT_TRUE(put.outcome.crcDiffers);
}

struct Numbered {
    fuzz::MemoryFile spool;
    fuzz::MemoryFile reordered;
    NumberedOutcome outcome;
    Bytes file;
};

// parts: (number, bytes) in the order they come.
Numbered Join(const std::vector<std::pair<uint32_t, Bytes>>& parts, uint32_t total) {
    Numbered joined;
    NumberedFile file(joined.spool);
    uint32_t source = 0;
    for (const auto& [number, bytes] : parts) {
        file.BeginPart(number, total, ++source);
        file.Write(bytes);
        file.EndPart(true);
    }
    joined.outcome = file.Finish();
    if (joined.outcome.inOrder) {
        joined.file = joined.spool.bytes();
    } else {
        file.CopyInOrder(joined.outcome, joined.reordered);
        joined.file = joined.reordered.bytes();
    }
    return joined;
}

std::vector<std::pair<uint32_t, Bytes>> Numbering(const Bytes& original, size_t partSize) {
    std::vector<std::pair<uint32_t, Bytes>> parts;
    for (size_t at = 0; at < original.size(); at += partSize)
        parts.push_back({static_cast<uint32_t>(parts.size() + 1),
                         Bytes(original.begin() + at, original.begin() + std::min(original.size(), at + partSize))});
    return parts;
}

TEST(NumberedFile, PartsAreJoinedInNumberOrder) {
    const Bytes original = Original(10'000, 9);
    std::vector<std::pair<uint32_t, Bytes>> parts = Numbering(original, 2'250);
    const Numbered inOrder = Join(parts, 5);
    EXPECT_TRUE(inOrder.outcome.inOrder) << "parts that came in order need no copy";
    EXPECT_EQ(inOrder.file, original);
    std::shuffle(parts.begin(), parts.end(), std::mt19937(10));
    const Numbered shuffled = Join(parts, 5);
    EXPECT_EQ(shuffled.outcome.state, FileState::Complete);
    EXPECT_EQ(shuffled.file, original);
}

TEST(NumberedFile, AMissingPartLeavesAGapTheSizeOfTheOthers) {
    const Bytes original = Original(10'000, 11);
    std::vector<std::pair<uint32_t, Bytes>> parts = Numbering(original, 2'250);
    parts.erase(parts.begin() + 2);  // bytes 4500 to 6750
    const Numbered joined = Join(parts, 5);
    EXPECT_EQ(joined.outcome.state, FileState::MissingParts);
    EXPECT_EQ(joined.outcome.missing, std::vector<uint32_t>{3});
    EXPECT_EQ(joined.file, WithZeros(original, {4'500, 6'750}));
    // The last part missing: the file is as long as the parts before it.
    std::vector<std::pair<uint32_t, Bytes>> noLast = Numbering(original, 2'250);
    noLast.pop_back();
    const Numbered short_ = Join(noLast, 5);
    EXPECT_EQ(short_.outcome.missing, std::vector<uint32_t>{5});
    EXPECT_EQ(short_.file, Bytes(original.begin(), original.begin() + 9'000));
}

TEST(NumberedFile, RepeatedAndStrayPartsAreFoundAndLeftOut) {
    const Bytes original = Original(9'000, 12);
    std::vector<std::pair<uint32_t, Bytes>> parts = Numbering(original, 3'000);
    parts.push_back(parts[1]);                    // the same copy again
    Bytes other = parts[0].second;
    other[5] ^= 1;
    parts.push_back({1, other});                  // a copy that differs
    parts.push_back({4, Bytes(100, 0x33)});       // beyond the total
    const Numbered joined = Join(parts, 3);
    EXPECT_EQ(joined.file, original);
    EXPECT_EQ(joined.outcome.repeated, (std::vector<size_t>{3, 4}));
    EXPECT_EQ(joined.outcome.differing, std::vector<size_t>{4});
    EXPECT_EQ(joined.outcome.beyondTotal, std::vector<size_t>{5});
    EXPECT_EQ(joined.outcome.state, FileState::CrcError);
}

// zlib's crc32_combine is the oracle: over pieces actually joined, and over lengths past
// 4 GiB where its offsets are 64-bit (the host build; Windows' long is 32-bit).
TEST(Crc32Combine, GivesTheCrcOfThePiecesJoined) {
    const Bytes all = Original(70'000, 13);
    for (const size_t cut : {size_t{0}, size_t{1}, size_t{7}, size_t{4096}, size_t{69'999}, size_t{70'000}}) {
        SCOPED_TRACE(cut);
        const std::span<const uint8_t> first(all.data(), cut), second(all.data() + cut, all.size() - cut);
        EXPECT_EQ(Crc32Combine(Crc(first), Crc(second), second.size()), Crc(all));
    }
    if constexpr (sizeof(z_off_t) >= 8) {
        for (const uint64_t length : {uint64_t{1} << 32, (uint64_t{5} << 32) + 12345, uint64_t{1} << 40}) {
            SCOPED_TRACE(length);
            EXPECT_EQ(Crc32Combine(0x12345678, 0x9ABCDEF0, length),
                      static_cast<uint32_t>(::crc32_combine(0x12345678, 0x9ABCDEF0, static_cast<z_off_t>(length))));
        }
    }
}

TEST(MarkedName, TheMarkGoesBeforeTheExtension) {
    const std::tuple<const wchar_t*, FileState, const wchar_t*> cases[] = {
        {L"movie.part01.rar", FileState::Complete, L"movie.part01.rar"},
        {L"movie.part01.rar", FileState::CrcError, L"movie.part01(crc32-error).rar"},
        {L"photo.jpg", FileState::SizeError, L"photo(size-error).jpg"},
        {L"archive.tar.gz", FileState::MissingParts, L"archive.tar(missing-parts).gz"},
        {L"README", FileState::CrcError, L"README(crc32-error)"},
        {L".profile", FileState::MissingParts, L".profile(missing-parts)"},
    };
    for (const auto& [name, state, marked] : cases) EXPECT_EQ(MarkedName(name, state), marked);
}

}  // namespace
}  // namespace tolvane::archiver::assembly
