// Our bzip2 decoder against libbz2, the reference it replaced: streams made here by libbz2's
// own compressor (every block size, one block and many, long runs, random bytes, streams
// one after another, a randomised block, signatures by chance inside the data), whole, cut
// and damaged, fed in pieces of many sizes, with and without helper threads. Its output
// must be libbz2's byte for byte, and where libbz2 fails it must fail the same way.
#include <bzlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "archiver/base/helper_pool.h"
#include "archiver/base/unpack_error.h"
#include "archiver/tests/decoder_feed.h"

// libbz2 is built with BZ_NO_STDIO, which routes its internal assertions here.
extern "C" void bz_internal_error(int) { std::abort(); }
// libbz2's own CRC table, to mend a stream changed here without our decoder's help.
extern "C" unsigned int BZ2_crc32Table[256];

namespace tolvane::archiver {
namespace {

// How a decoder ends a stream: its output, or the kind of failure.
enum class Verdict { Decoded, Damaged, EndsEarly };

struct Result {
    Verdict verdict = Verdict::Decoded;
    std::string output;
};

const char* Name(Verdict verdict) {
    switch (verdict) {
    case Verdict::Decoded: return "decoded";
    case Verdict::Damaged: return "damaged";
    case Verdict::EndsEarly: return "ends early";
    }
    return "?";
}

// libbz2's verdict, by its streaming interface given the whole stream at once: it stops at
// the first stream's end, as the zip reader's libbz2 wrapper did.
Result Reference(const std::string& stream) {
    bz_stream state{};
    EXPECT_EQ(BZ2_bzDecompressInit(&state, 0, 0), BZ_OK);
    state.next_in = const_cast<char*>(stream.data());
    state.avail_in = static_cast<unsigned>(stream.size());
    Result result;
    std::vector<char> room(1 << 16);
    for (;;) {
        state.next_out = room.data();
        state.avail_out = static_cast<unsigned>(room.size());
        const int status = BZ2_bzDecompress(&state);
        result.output.append(room.data(), room.size() - state.avail_out);
        if (status == BZ_STREAM_END) break;
        if (status != BZ_OK) {
            EXPECT_TRUE(status == BZ_DATA_ERROR || status == BZ_DATA_ERROR_MAGIC) << "libbz2 status " << status;
            result.verdict = Verdict::Damaged;
            break;
        }
        if (state.avail_in == 0 && state.avail_out > 0) {
            result.verdict = Verdict::EndsEarly;
            break;
        }
    }
    BZ2_bzDecompressEnd(&state);
    if (result.verdict != Verdict::Decoded) result.output.clear();
    return result;
}

Result Ours(const std::string& stream, testing::Feed feed, HelperPool* helpers) {
    const testing::Coding coding{.method = 12, .size = UINT64_MAX, .helpers = helpers};
    try {
        return {Verdict::Decoded, testing::DecodeAll(coding, stream, feed)};
    } catch (const UnpackError& error) {
        if (error.kind() == FailureKind::Damaged) return {Verdict::Damaged, {}};
        if (error.kind() == FailureKind::EndsEarly) return {Verdict::EndsEarly, {}};
        ADD_FAILURE() << "unexpected failure";
        return {Verdict::Damaged, {}};
    }
}

void ExpectSame(const Result& ours, const Result& reference) {
    EXPECT_STREQ(Name(ours.verdict), Name(reference.verdict));
    if (ours.verdict == Verdict::Decoded && reference.verdict == Verdict::Decoded) {
        EXPECT_EQ(ours.output.size(), reference.output.size());
        EXPECT_TRUE(ours.output == reference.output) << "output differs";
    }
}

std::string Compress(const std::string& data, int level) {
    unsigned size = static_cast<unsigned>(data.size() + data.size() / 50 + 1024);
    std::string stream(size, '\0');
    const int status = BZ2_bzBuffToBuffCompress(stream.data(), &size, const_cast<char*>(data.data()),
                                                static_cast<unsigned>(data.size()), level, 0, 30);
    EXPECT_EQ(status, BZ_OK);
    stream.resize(size);
    return stream;
}

// Lines of words, with the block signature's bytes ("1AY&SY") among them now and then.
std::string Text(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    static const char* const kWords[] = {"archive", "news", "attachment", "the", "of", "window", "decoder",
                                         "1AY&SY", "block", "stream", "pi", "\r\n"};
    std::string text;
    while (text.size() < size) {
        text += kWords[random() % std::size(kWords)];
        text += random() % 9 ? ' ' : '\n';
    }
    text.resize(size);
    return text;
}

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

// Runs of every length around the ones the run-length step treats apart (4, 4 + 255), and
// a run of four at the very end.
std::string Runs() {
    std::string runs;
    unsigned value = 0;
    for (const size_t length : {1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252, 253, 254, 255, 256, 257, 258, 259, 260,
                                261, 262, 263, 517, 518, 519, 1000, 5000})
        for (int again = 0; again < 3; ++again) runs.append(length, static_cast<char>("ab\0\xff"[value++ % 4]));
    runs.append(4, 'z');
    return runs;
}

// Bytes of the values that make each block's table of byte values spell out the block
// signature and then the end signature: each block then holds both, by chance as it were,
// a few bits after its start.
std::string SignaturesInTheByteTable(size_t size, unsigned seed) {
    const std::array<uint16_t, 6> words = {0x3141, 0x5926, 0x5359, 0x1772, 0x4538, 0x5090};
    std::string values;
    for (unsigned high = 0; high < words.size(); ++high)
        for (unsigned low = 0; low < 16; ++low)
            if (words[high] & (0x8000 >> low)) values += static_cast<char>(high * 16 + low);
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = values[random() % values.size()];
    return bytes;
}

unsigned Crc(const std::string& data) {
    unsigned crc = 0xFFFFFFFFu;
    for (const char byte : data) crc = (crc << 8) ^ BZ2_crc32Table[(crc >> 24) ^ static_cast<uint8_t>(byte)];
    return ~crc;
}

void PutBits(std::string& stream, size_t bit, uint64_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i, ++bit) {
        const auto mask = static_cast<char>(0x80 >> (bit % 8));
        if ((value >> (count - 1 - i)) & 1)
            stream[bit / 8] |= mask;
        else
            stream[bit / 8] &= static_cast<char>(~mask);
    }
}

uint64_t GetBits(const std::string& stream, size_t bit, unsigned count) {
    uint64_t value = 0;
    for (unsigned i = 0; i < count; ++i, ++bit)
        value = value << 1 | ((static_cast<uint8_t>(stream[bit / 8]) >> (7 - bit % 8)) & 1);
    return value;
}

// Every bit at which a signature starts, block or end, in order.
std::vector<size_t> SignatureBits(const std::string& stream) {
    std::vector<size_t> bits;
    uint64_t window = 0;
    for (size_t at = 0; at < stream.size(); ++at) {
        window = window << 8 | static_cast<uint8_t>(stream[at]);
        if (at < 6) continue;
        // window's low 56 bits are bytes at - 6 to at: a signature may start in the first.
        for (unsigned shift = 0; shift < 8; ++shift) {
            const uint64_t bits48 = (window >> (8 - shift)) & 0xFFFFFFFFFFFF;
            if (bits48 == 0x314159265359 || bits48 == 0x177245385090) bits.push_back((at - 6) * 8 + shift);
        }
    }
    return bits;
}

// Where the end signature starts: at most 7 bits of padding follow it and its CRC.
size_t EndSignatureBit(const std::string& stream) {
    for (size_t padding = 0; padding < 8; ++padding) {
        const size_t bit = stream.size() * 8 - padding - 80;
        if (GetBits(stream, bit, 48) == 0x177245385090) return bit;
    }
    ADD_FAILURE() << "no end signature";
    return 0;
}

// A stream of one block with the randomised flag set, as encoders before bzip2 0.9.5 wrote
// them. libbz2's compressor never randomises, so its block gets the flag afterwards: libbz2
// writes out a whole block before it checks the block's CRC, and what it wrote is the
// randomised block's output, whose CRC then goes into the block and the stream.
std::string RandomisedStream(const std::string& data) {
    std::string stream = Compress(data, 1);
    stream[14] |= static_cast<char>(0x80);  // after the 4-byte header, the signature and the CRC
    bz_stream state{};
    BZ2_bzDecompressInit(&state, 0, 0);
    state.next_in = stream.data();
    state.avail_in = static_cast<unsigned>(stream.size());
    std::string output(data.size() * 2, '\0');
    state.next_out = output.data();
    state.avail_out = static_cast<unsigned>(output.size());
    EXPECT_EQ(BZ2_bzDecompress(&state), BZ_DATA_ERROR);
    output.resize(output.size() - state.avail_out);
    BZ2_bzDecompressEnd(&state);
    EXPECT_NE(output, data) << "randomisation changed nothing";
    const unsigned crc = Crc(output);
    PutBits(stream, 80, crc, 32);
    PutBits(stream, EndSignatureBit(stream) + 48, crc, 32);  // one block: the stream's CRC is the block's
    EXPECT_EQ(Reference(stream).verdict, Verdict::Decoded);
    return stream;
}

struct Stream {
    std::string name;
    std::string bytes;
};

// Made once: the compressor takes a while.
const std::vector<Stream>& Streams() {
    static const std::vector<Stream> streams = [] {
        std::vector<Stream> made;
        made.push_back({"no data at all", Compress("", 9)});
        made.push_back({"one byte", Compress("x", 9)});
        made.push_back({"text, one block", Compress(Text(300000, 1), 9)});
        made.push_back({"text, twelve blocks of 100 kB", Compress(Text(1200000, 2), 1)});
        const std::string mixed = Text(400000, 3) + RandomBytes(300000, 4) + Runs() + Text(300000, 5);
        for (int level = 1; level <= 9; ++level)
            made.push_back({"mixed data, level " + std::to_string(level), Compress(mixed, level)});
        made.push_back({"runs of every length", Compress(Runs() + Runs(), 9)});
        made.push_back({"3 MB of zeros", Compress(std::string(3 << 20, '\0'), 9)});
        made.push_back({"random bytes", Compress(RandomBytes(1 << 20, 6), 9)});
        made.push_back({"signatures in each block's byte table", Compress(SignaturesInTheByteTable(350000, 7), 1)});
        made.push_back({"randomised block", RandomisedStream(Text(30000, 8) + Runs())});
        made.push_back(
            {"two streams one after the other", Compress(Text(150000, 9), 1) + Compress(Text(20000, 10), 9)});
        made.push_back({"a stream and then other bytes", Compress(Text(250000, 11), 1) + "more bytes"});
        return made;
    }();
    return streams;
}

const Stream& Find(const std::string& name) {
    for (const Stream& stream : Streams())
        if (stream.name == name) return stream;
    ADD_FAILURE() << name;
    return Streams().front();
}

struct Feeding {
    const char* name;
    testing::Feed feed;
};

const Feeding kFeedings[] = {
    {"whole, room for all", {SIZE_MAX, 4 << 20}},
    {"64 KiB pieces, 1 MiB of room", {64 << 10, 1 << 20}},
    {"5-byte pieces, 11 bytes of room", {5, 11}},
};

class Bzip2Test : public ::testing::Test {
protected:
    // Helpers as many as the processors (at least two, so some work goes to them), and this
    // thread an entry worker among them.
    HelperPool helpers_{std::max(2u, std::thread::hardware_concurrency())};
    HelperPool::Busy busy_{helpers_};
    // So many that the decoder hands each helper one block at a time.
    HelperPool manyHelpers_{32};
    HelperPool::Busy busyToo_{manyHelpers_};

    struct Threads {
        const char* name;
        HelperPool* helpers;
    };
    std::vector<Threads> threads() {
        return {{"on one thread", nullptr}, {"with helpers", &helpers_}, {"with many helpers", &manyHelpers_}};
    }
};

TEST_F(Bzip2Test, StreamsDecodeAsLibbz2Decodes) {
    for (const Stream& stream : Streams()) {
        const Result reference = Reference(stream.bytes);
        ASSERT_EQ(reference.verdict, Verdict::Decoded) << stream.name;
        for (const Feeding& feeding : kFeedings) {
            // Byte by byte through the 3 MB of zeros takes long and shows nothing more.
            if (feeding.feed.outputRoom < 100 && reference.output.size() > (2 << 20)) continue;
            for (const Threads& on : threads()) {
                SCOPED_TRACE(stream.name + ", " + feeding.name + ", " + on.name);
                ExpectSame(Ours(stream.bytes, feeding.feed, on.helpers), reference);
            }
        }
    }
}

struct Damage {
    std::string what;
    std::string stream;
};

// Ways to damage a stream, each where libbz2 notices something in its own way: a header,
// a CRC, a signature, the middle of coded data, and cuts at every kind of place.
std::vector<Damage> Damages(const std::string& stream) {
    std::vector<Damage> damages;
    auto changed = [&](std::string what, size_t at, uint8_t mask) {
        std::string bytes = stream;
        bytes[at] = static_cast<char>(bytes[at] ^ mask);
        damages.push_back({std::move(what), std::move(bytes)});
    };
    changed("not bzip2", 0, 'B' ^ 'X');
    changed("level 0 in the header", 3, '9' ^ '0');
    changed("the first block's CRC", 10, 0x01);
    changed("the stream's CRC (its last bits)", stream.size() - 1, 0xFF);
    changed("a byte in the middle", stream.size() / 2, 0x55);
    changed("a bit a third of the way", stream.size() / 3, 0x10);
    const std::vector<size_t> signatures = SignatureBits(stream);
    for (size_t i = 1; i < signatures.size(); ++i) {
        const size_t bit = signatures[i];
        const std::string which = "signature " + std::to_string(i + 1) + " of " + std::to_string(signatures.size());
        changed(which + ", its first byte", bit / 8 + 1, 0x04);
        changed(which + ", its last byte", (bit + 47) / 8, 0x80 >> ((bit + 47) % 8));
        for (const size_t keep : {bit / 8, bit / 8 + 1, bit / 8 + 3, (bit + 48) / 8 + 1})
            damages.push_back({which + ", cut to " + std::to_string(keep) + " bytes", stream.substr(0, keep)});
    }
    for (const size_t keep : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{9}, size_t{15}, stream.size() / 2,
                              stream.size() - 5, stream.size() - 1})
        damages.push_back({"cut to " + std::to_string(keep) + " bytes", stream.substr(0, keep)});
    return damages;
}

// One stream a case, so the cases can run side by side.
class Bzip2DamageTest : public Bzip2Test, public ::testing::WithParamInterface<const char*> {};

TEST_P(Bzip2DamageTest, DamagedStreamsFailAsLibbz2Fails) {
    const char* const name = GetParam();
    for (const Damage& damage : Damages(Find(name).bytes)) {
        const Result reference = Reference(damage.stream);
        for (const Feeding& feeding : {kFeedings[0], kFeedings[2]}) {
            for (const Threads& on : threads()) {
                SCOPED_TRACE(std::string(name) + ", " + damage.what + ", " + feeding.name + ", " + on.name);
                ExpectSame(Ours(damage.stream, feeding.feed, on.helpers), reference);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, Bzip2DamageTest,
                         ::testing::Values("one byte", "text, twelve blocks of 100 kB", "randomised block",
                                           "signatures in each block's byte table"));

// A small differential fuzz test: streams changed at random (bits flipped, bytes set, cut,
// pieces repeated or left out) must come out of both decoders the same, or fail in both
// the same way. Seeded, so every run tries the same streams.
TEST_F(Bzip2Test, RandomlyChangedStreamsMatchLibbz2) {
    const std::string bases[] = {
        Compress(Text(3000, 21), 9),
        Compress(Runs(), 9),
        Compress(Text(230000, 22).substr(0, 1000) + std::string(60000, 'q') + Text(200000, 23), 1),
    };
    std::mt19937 random(20260101);
    auto below = [&](size_t bound) { return static_cast<size_t>(random() % std::max<size_t>(bound, 1)); };
    unsigned decoded = 0;
    for (int round = 0; round < 600; ++round) {
        std::string stream = bases[round % std::size(bases)];
        std::string what;
        for (int change = 0, changes = 1 + static_cast<int>(below(3)); change < changes; ++change) {
            const size_t at = below(stream.size());
            switch (below(5)) {
            case 0:
                stream[at] = static_cast<char>(stream[at] ^ (1 << below(8)));
                what += " bit flipped at " + std::to_string(at);
                break;
            case 1:
                stream[at] = static_cast<char>(random());
                what += " byte set at " + std::to_string(at);
                break;
            case 2:
                stream.resize(at);
                what += " cut at " + std::to_string(at);
                break;
            case 3: {
                const size_t length = below(40);
                stream.insert(at, stream.substr(at, length));
                what += " repeated " + std::to_string(length) + " at " + std::to_string(at);
                break;
            }
            default: {
                const size_t length = below(40);
                stream.erase(at, length);
                what += " left out " + std::to_string(length) + " at " + std::to_string(at);
                break;
            }
            }
            if (stream.empty()) break;
        }
        const Result reference = Reference(stream);
        decoded += reference.verdict == Verdict::Decoded;
        SCOPED_TRACE("round " + std::to_string(round) + ":" + what);
        ExpectSame(Ours(stream, kFeedings[0].feed, &helpers_), reference);
        ExpectSame(Ours(stream, {7, 100000}, nullptr), reference);
    }
    // Some changes leave a stream whole (a cut after the end, a flipped bit of padding):
    // the comparison covered output too.
    EXPECT_GT(decoded, 0u);
}

}  // namespace
}  // namespace tolvane::archiver
