// The write-behind buffer: every byte reaches the sink once and in order, whatever the mix
// of lines and appends and wherever the pieces end; a sink's error reaches the caller.
#include "archiver/write_behind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archiver/unpack_error.h"

namespace tolvane::unpack {
namespace {

constexpr size_t kPiece = 64;
constexpr size_t kSlack = 10;

// Bytes 0, 1, 2, ... in lines of the given lengths (at most kSlack), every third line put
// in by Append, the rest decoded straight into Room.
std::string Feed(WriteBehind& out, const std::vector<size_t>& lines) {
    std::string expected;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line;
        for (size_t k = 0; k < lines[i]; ++k) line += static_cast<char>(expected.size() + k);
        if (i % 3 == 2) {
            out.Append(line.data(), line.size());
        } else {
            std::copy(line.begin(), line.end(), out.Room());
            out.Add(line.size());
        }
        expected += line;
    }
    return expected;
}

TEST(WriteBehindTest, EveryByteArrivesOnceInOrder) {
    const std::vector<std::vector<size_t>> cases = {
        {},                                 // nothing at all
        {7, 3},                             // less than a piece: no thread
        std::vector<size_t>(8, 8),          // exactly one piece
        std::vector<size_t>(100, 9),        // many pieces, lines across their ends
        {10, 0, 10, 10, 1, 10, 10, 10, 5},  // empty lines and appends at a piece's end
    };
    for (const auto& lines : cases) {
        std::string written;
        std::vector<size_t> pieces;
        {
            WriteBehind out(
                [&](const char* data, size_t count) {
                    written.append(data, count);
                    pieces.push_back(count);
                },
                kPiece, kSlack);
            const std::string expected = Feed(out, lines);
            out.Finish();
            EXPECT_EQ(written, expected) << lines.size() << " lines";
        }
        for (size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_GE(pieces[i], kPiece) << "piece " << i;
    }
}

TEST(WriteBehindTest, AnAppendLongerThanAPieceIsSplit) {
    std::string written;
    WriteBehind out([&](const char* data, size_t count) { written.append(data, count); }, kPiece, kSlack);
    const std::string text(5 * kPiece + 3, 'x');
    out.Append(text.data(), text.size());
    out.Finish();
    EXPECT_EQ(written, text);
}

TEST(WriteBehindTest, TheSinksErrorReachesTheCaller) {
    // Failing on the first piece (written behind) and on the last (written at Finish).
    for (const size_t failing : {size_t{0}, size_t{3}}) {
        size_t calls = 0;
        WriteBehind out(
            [&](const char*, size_t) {
                if (calls++ == failing) throw UnpackError(L"disk full");
            },
            kPiece, kSlack);
        try {
            Feed(out, std::vector<size_t>(3 * kPiece / 8 + 2, 8));
            out.Finish();
            ADD_FAILURE() << "no error, failing piece " << failing;
        } catch (const UnpackError& error) {
            EXPECT_EQ(error.text(), L"disk full");
        }
    }
}

TEST(WriteBehindTest, DroppedUnfinishedWithoutHanging) {
    size_t written = 0;
    {
        WriteBehind out([&](const char*, size_t count) { written += count; }, kPiece, kSlack);
        Feed(out, std::vector<size_t>(50, 10));
    }
    EXPECT_LE(written, 500u);
}

}  // namespace
}  // namespace tolvane::unpack
