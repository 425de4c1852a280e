// The library-backed decoders (bzip2, LZMA, xz, Zstandard, PPMd) against entries made by
// the real tools (make-codec-fixtures.py): every entry must decode to its original, fed
// whole or in small pieces, with one decoder reused from entry to entry; cut or damaged
// data and headers that ask too much must be refused with the right words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "archiver/codecs/checked_writer.h"
#include "archiver/codecs/decode_loop.h"
#include "archiver/codecs/methods.h"
#include "archiver/fuzz/memory_io.h"
#include "archiver/tests/failure_kind.h"
#include "archiver/tests/sandbox.h"
#include "common/utf8.h"

namespace tolvane::archiver {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::KindThrownBy;

std::wstring FixtureDir() {
    const char* dir = std::getenv("TOLVANE_CODEC_FIXTURES");
    return dir ? testing::WinePathOf(dir) : std::wstring();
}

Bytes ReadFixture(const std::wstring& relative) {
    const std::string bytes = tolvane::testing::ReadBytes(FixtureDir() + L"\\" + relative);
    return Bytes(bytes.begin(), bytes.end());
}

// The decoder the method table gives for the method, as the zip reader gets it.
std::unique_ptr<codecs::Decoder> MakeDecoder(uint16_t method) {
    const codecs::Method* found = codecs::FindMethod(method);
    if (found) return found->make();
    ADD_FAILURE() << "no decoder for method " << method;
    return nullptr;
}

// One line of members.txt or refusals.txt: an entry's compressed bytes and what it is.
struct Entry {
    std::string file;
    uint16_t method = 0;
    uint16_t flags = 0;
    uint64_t size = 0;
    std::string what;  // the original's name, or the kind of refusal

    Bytes Data() const { return ReadFixture(L"members\\" + Wide(file)); }
    Bytes Original() const { return ReadFixture(L"originals\\" + Wide(what)); }
};

std::vector<Entry> ReadList(const wchar_t* name) {
    std::istringstream lines(tolvane::testing::ReadBytes(FixtureDir() + L"\\" + name));
    std::vector<Entry> entries;
    Entry entry;
    while (lines >> entry.file >> entry.method >> entry.flags >> entry.size >> entry.what) entries.push_back(entry);
    return entries;
}

// Decodes input through the archiver's loop in reads of inPiece bytes with a writer buffer
// of outPiece bytes (the most room a step gets); with an edge, the reads are that small
// only that far from either end of the input and 64 KiB in between (where a stream starts
// and ends is where a wrapper goes wrong; the libraries resume anywhere). The output is
// held to the declared size, as the writer holds it.
Bytes DecodeWith(codecs::Decoder& decoder, const Entry& entry, std::span<const uint8_t> input, size_t inPiece,
                 size_t outPiece, size_t edge = SIZE_MAX) {
    decoder.Start(codecs::FindMethod(entry.method)->Setup(entry.flags, entry.size));
    // A read in between stops where the last edge begins, so the small reads there still
    // come one by one.
    fuzz::PieceSource source(input, [&](uint64_t at) {
        const bool nearEnd = at < edge || input.size() - at <= edge;
        return nearEnd ? inPiece : std::min<size_t>(size_t{64} << 10, input.size() - edge - at);
    });
    fuzz::MemorySink sink;
    std::vector<uint8_t> inputBuffer(input.size() + 1);
    std::vector<uint8_t> room(outPiece);
    codecs::CheckedWriter out(sink, room, entry.size);
    codecs::DecodeStream(source, decoder, inputBuffer, out);
    out.Flush();
    return Bytes(sink.bytes().begin(), sink.bytes().end());
}

Bytes Decode(const Entry& entry, std::span<const uint8_t> input, size_t inPiece = SIZE_MAX,
             size_t outPiece = 1 << 20, size_t edge = SIZE_MAX) {
    const auto decoder = MakeDecoder(entry.method);
    return DecodeWith(*decoder, entry, input, inPiece, outPiece, edge);
}

// How many bytes to cut from an entry's end to cut into its data. One, except where an LZMA
// stream ends with its end mark: a stream that has reached its declared size is whole
// without the mark's last bytes, so the cut goes past them.
size_t CutIntoData(const Entry& entry) { return entry.method == 14 && (entry.flags & 2) ? 16 : 1; }

class CodecTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(FixtureDir().empty()) << "TOLVANE_CODEC_FIXTURES is not set";
        entries_ = ReadList(L"members.txt");
        ASSERT_FALSE(entries_.empty());
    }
    std::vector<Entry> entries_;
};

TEST_F(CodecTest, EveryMethodHasEntriesFromTheTools) {
    for (const uint16_t method : {12, 14, 93, 95, 98}) {
        SCOPED_TRACE(method);
        EXPECT_TRUE(std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.method == method; }));
    }
}

TEST_F(CodecTest, EntriesDecodeToTheirOriginalsWholeAndInPieces) {
    struct Feeding {
        const char* name;
        size_t inPiece;
        size_t outPiece;
        size_t edge;
    };
    const Feeding feedings[] = {
        {"whole input, room for all", SIZE_MAX, 1 << 20, SIZE_MAX},
        {"5-byte input pieces, 11 bytes of room, near the ends", 5, 11, 32 << 10},
        {"1-byte input pieces, 64 KiB of room, near the ends", 1, 64 << 10, 32 << 10},
    };
    for (const Entry& entry : entries_) {
        const Bytes data = entry.Data();
        const Bytes original = entry.Original();
        for (const Feeding& feeding : feedings) {
            SCOPED_TRACE(entry.file + ", " + feeding.name);
            EXPECT_TRUE(Decode(entry, data, feeding.inPiece, feeding.outPiece, feeding.edge) == original);
        }
    }
}

// A decoder is kept per method and thread: entries one after another, a failed one among
// them, must each come out as if the decoder were new.
TEST_F(CodecTest, OneDecoderServesEntryAfterEntryAndSurvivesAFailure) {
    for (const uint16_t method : {12, 14, 93, 95, 98}) {
        SCOPED_TRACE(method);
        const auto decoder = MakeDecoder(method);
        for (const Entry& entry : entries_) {
            if (entry.method != method) continue;
            SCOPED_TRACE(entry.file);
            const Bytes data = entry.Data();
            // Cut inside the last stream: a cut between xz streams or zstd frames is a
            // shorter entry, not a broken one.
            const std::span<const uint8_t> cut(data.data(), data.size() - CutIntoData(entry));
            EXPECT_EQ(KindThrownBy([&] { DecodeWith(*decoder, entry, cut, 4096, 4096); }), FailureKind::EndsEarly);
            EXPECT_TRUE(DecodeWith(*decoder, entry, data, 4096, 4096) == entry.Original());
        }
    }
}

TEST_F(CodecTest, DataCutShortEndsEarly) {
    for (const Entry& entry : entries_) {
        const Bytes data = entry.Data();
        for (const size_t keep : {size_t{0}, data.size() / 3, data.size() - CutIntoData(entry)}) {
            SCOPED_TRACE(entry.file + " cut to " + std::to_string(keep) + " bytes");
            const std::span<const uint8_t> cut(data.data(), keep);
            EXPECT_EQ(KindThrownBy([&] { Decode(entry, cut); }), FailureKind::EndsEarly);
            EXPECT_EQ(KindThrownBy([&] { Decode(entry, cut, 7, 13); }), FailureKind::EndsEarly);
        }
    }
}

const Entry* Find(const std::vector<Entry>& entries, const std::string& file) {
    for (const Entry& entry : entries)
        if (entry.file == file) return &entry;
    ADD_FAILURE() << file << " is not among the fixtures";
    return nullptr;
}

TEST_F(CodecTest, DamagedDataIsRefused) {
    const FailureKind damaged = FailureKind::Damaged;
    struct Damage {
        const char* file;
        const char* what;
        std::function<void(Entry&, Bytes&)> apply;
        FailureKind expected;
    };
    const auto flipMiddle = [](Entry&, Bytes& data) { data[data.size() / 2] ^= 0x55; };
    // A zstd frame that declares its content size and repeats one byte in a single block
    // past the format's largest block (128 KiB): zstd 1.5.4 read it when it could decode the
    // frame in one go, and refused it in pieces.
    const auto rleBlockTooLarge = [](Entry& entry, Bytes& data) {
        const uint32_t size = 199'269, block = size << 3 | 1 << 1 | 1;  // RLE, the last block
        data = {0x28, 0xB5, 0x2F, 0xFD, 0x80, 0x50};                    // magic, 4-byte size, 1 MiB window
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(size >> 8 * i));
        for (int i = 0; i < 3; ++i) data.push_back(static_cast<uint8_t>(block >> 8 * i));
        data.push_back('A');
        entry.size = size;
    };
    // A frame of two empty blocks, the second a compressed one: a compressed block holds at
    // least its literals' header. 7-Zip refuses it; zstd 1.5.4 passes it in pieces.
    const auto emptyCompressedBlock = [](Entry& entry, Bytes& data) {
        data = {0x28, 0xB5, 0x2F, 0xFD, 0x00, 0x50, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00};
        entry.size = 0;
    };
    const Damage damages[] = {
        // Streams with their own checks: a changed byte cannot pass.
        {"7zz-bzip2-text.txt.bin", "a byte changed (block CRC)", flipMiddle, damaged},
        {"7zz-xz-mixed.bin.bin", "a byte changed (CRC64)", flipMiddle, damaged},
        {"zstd-text.txt.bin", "a byte changed (content checksum)", flipMiddle, damaged},
        {"7zz-bzip2-text.txt.bin", "no bzip2 signature", [](Entry&, Bytes& d) { d[0] = 'X'; }, damaged},
        {"zstd-text.txt.bin", "no zstd frame magic", [](Entry&, Bytes& d) { d[0] ^= 1; }, damaged},
        {"zstd-text.txt.bin", "a block past the largest size", rleBlockTooLarge, damaged},
        {"zstd-text.txt.bin", "an empty compressed block", emptyCompressedBlock, damaged},
        {"7zz-xz-text.txt.bin", "no xz stream magic", [](Entry&, Bytes& d) { d[1] ^= 1; }, damaged},
        // LZMA's range coder begins with a zero byte.
        {"7zz-lzma-text.txt.bin", "range coder's first byte", [](Entry&, Bytes& d) { d[9] = 0xFF; }, damaged},
        // Without an end mark, the declared size ends the stream: data left is damage.
        {"7zz-lzma-no-end-mark-text.txt.bin", "declared one byte short", [](Entry& e, Bytes&) { --e.size; }, damaged},
        // PPMd: a range coder that cannot start, and 7-Zip's end mark missing after the size.
        {"7zz-ppmd-text.txt.bin", "range coder's first bytes",
         [](Entry&, Bytes& d) { std::fill_n(d.begin() + 2, 4, 0xFF); }, damaged},
        {"7zz-ppmd-text.txt.bin", "declared one byte short", [](Entry& e, Bytes&) { --e.size; }, damaged},
        {"7zz-ppmd-o2-1m-mixed.bin.bin", "declared one byte short", [](Entry& e, Bytes&) { --e.size; }, damaged},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(std::string(damage.file) + ": " + damage.what);
        const Entry* found = Find(entries_, damage.file);
        if (found == nullptr) continue;
        Entry entry = *found;
        Bytes data = entry.Data();
        damage.apply(entry, data);
        EXPECT_EQ(KindThrownBy([&] { Decode(entry, data); }), damage.expected);
        EXPECT_EQ(KindThrownBy([&] { Decode(entry, data, 3, 17); }), damage.expected);
    }
}

// Flag bit 1 promises LZMA's end mark, but a stream that stops at the declared size without
// it is whole: libarchive and Python's zipfile give its data (7-Zip too, with a warning),
// and so do we.
TEST_F(CodecTest, LzmaEndMarkPromisedButMissingIsRead) {
    const Entry* found = Find(entries_, "7zz-lzma-no-end-mark-text.txt.bin");
    ASSERT_NE(found, nullptr);
    Entry entry = *found;
    entry.flags |= 2;
    const Bytes data = entry.Data();
    EXPECT_TRUE(Decode(entry, data) == entry.Original());
    EXPECT_TRUE(Decode(entry, data, 3, 17) == entry.Original());
    const std::span<const uint8_t> cut(data.data(), data.size() - 1);
    EXPECT_EQ(KindThrownBy([&] { Decode(entry, cut); }), FailureKind::EndsEarly);
}

// Window and model sizes in the headers are requests: too large is refused before any
// allocation, and so are settings the method does not have, whether the data comes whole
// or in pieces.
// LZMA's and PPMd's headers are read by our wrappers, which name the memory asked for;
// liblzma's xz decoder and libzstd only say that their limit was reached.
TEST_F(CodecTest, HeadersAskingTooMuchAreRefused) {
    const std::vector<Entry> refusals = ReadList(L"refusals.txt");
    ASSERT_FALSE(refusals.empty());
    for (const Entry& entry : refusals) {
        SCOPED_TRACE(entry.file);
        const Bytes data = entry.Data();
        const bool ownHeader = entry.method == 14 || entry.method == 98;
        const FailureKind expected = entry.what != "memory" ? FailureKind::CodecSettings
                                     : ownHeader            ? FailureKind::DecoderMemoryAsked
                                                            : FailureKind::DecoderMemoryLimit;
        EXPECT_EQ(KindThrownBy([&] { Decode(entry, data); }), expected);
        EXPECT_EQ(KindThrownBy([&] { Decode(entry, data, 3, 17); }), expected);
    }
}

// An LZMA dictionary larger than the entry is never allocated in full: a small entry
// that asks for the largest dictionary decodes.
TEST_F(CodecTest, LzmaWindowFollowsTheEntrysSize) {
    const Entry* found = Find(entries_, "7zz-lzma-text.txt.bin");
    ASSERT_NE(found, nullptr);
    Bytes data = found->Data();
    std::fill_n(data.begin() + 5, 4, 0xFF);
    EXPECT_TRUE(Decode(*found, data) == found->Original());
}

// The zips themselves, through the zip reader: every entry of every method comes out as
// the tool that wrote it put it in.
TEST_F(CodecTest, ZipsOfEveryMethodUnpack) {
    const testing::Tree originals = testing::Snapshot(FixtureDir() + L"\\originals");
    unsigned zips = 0;
    for (const std::wstring& name : tolvane::testing::ListDir(FixtureDir())) {
        if (!name.ends_with(L".zip")) continue;
        SCOPED_TRACE(Utf8(name));
        ++zips;
        testing::Sandbox sandbox;
        const Report report = sandbox.Extract(tolvane::testing::ReadBytes(FixtureDir() + L"\\" + name));
        EXPECT_TRUE(report.Clean()) << testing::ProblemsText(report);
        const testing::Tree inside = sandbox.Inside();
        for (const auto& [path, contents] : inside) {
            SCOPED_TRACE(Utf8(path));
            ASSERT_TRUE(originals.contains(path));
            EXPECT_TRUE(originals.at(path) == contents);
        }
        EXPECT_GE(inside.size(), 3u);
    }
    EXPECT_GT(zips, 0u);
}

}  // namespace
}  // namespace tolvane::archiver
