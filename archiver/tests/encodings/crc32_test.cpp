// CRC-32 against a bit-at-a-time model of the polynomial, both kernels, every length and
// alignment around the folding's 16- and 64-byte steps; combining against the CRC of the
// joined bytes.
#include <gtest/gtest.h>

#include <string>

#include "archiver/encodings/crc32.h"
#include "archiver/tests/encodings/feeding.h"

namespace tolvane::archiver::encodings::testing {
namespace {

uint32_t BitwiseCrc(const uint8_t* p, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

const Crc32Kernel kKernels[] = {Crc32Kernel::Tables, Crc32Kernel::Folding};

TEST(Crc32Test, KnownCheckValue) {
    const Bytes check = ToBytes("123456789");
    for (const Crc32Kernel kernel : kKernels) EXPECT_EQ(Crc32With(kernel, 0, check), 0xCBF43926u);
    EXPECT_EQ(Crc32(0, {}), 0u);
}

TEST(Crc32Test, BothKernelsMatchTheBitwiseModelAtEveryLengthAndOffset) {
    const Bytes data = RandomBytes(5000, 9);
    for (const Crc32Kernel kernel : kKernels) {
        if (!Crc32KernelUsable(kernel)) continue;
        for (size_t offset = 0; offset < 17; ++offset) {
            for (size_t length = 0; length + offset <= 600; ++length) {
                SCOPED_TRACE("offset " + std::to_string(offset) + ", length " + std::to_string(length));
                ASSERT_EQ(Crc32With(kernel, 0x12345678u, {data.data() + offset, length}),
                          BitwiseCrc(data.data() + offset, length, 0x12345678u));
            }
        }
        EXPECT_EQ(Crc32With(kernel, 0, data), BitwiseCrc(data.data(), data.size()));
    }
}

TEST(Crc32Test, ContinuedOverPiecesIsTheWholeCrc) {
    const Bytes data = RandomBytes(300000, 4);
    for (const Feeding feeding : kFeedings) {
        uint32_t crc = 0;
        size_t at = 0;
        for (const size_t piece : PieceSizes(data.size(), feeding)) {
            crc = Crc32(crc, {data.data() + at, piece});
            at += piece;
        }
        EXPECT_EQ(crc, BitwiseCrc(data.data(), data.size())) << FeedingName(feeding);
    }
}

TEST(Crc32Test, CombinedFromPartsIsTheCrcOfTheJoinedBytes) {
    const Bytes data = RandomBytes(1 << 20, 21);
    const size_t splits[][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {7, 1000}, {716800, 331776}, {3, (1 << 20) - 3}};
    for (const auto& split : splits) {
        const size_t a = split[0], b = split[1];
        SCOPED_TRACE(std::to_string(a) + " + " + std::to_string(b));
        const uint32_t crcA = Crc32(0, {data.data(), a}), crcB = Crc32(0, {data.data() + a, b});
        EXPECT_EQ(Crc32Combine(crcA, crcB, b), Crc32(0, {data.data(), a + b}));
    }
    // A file of many parts, as yEnc posts give it: combined part by part.
    uint32_t whole = 0;
    for (size_t at = 0; at < data.size(); at += 100000) {
        const size_t n = std::min<size_t>(100000, data.size() - at);
        whole = Crc32Combine(whole, Crc32(0, {data.data() + at, n}), n);
    }
    EXPECT_EQ(whole, Crc32(0, data));
}

TEST(Crc32Test, CombiningPastFourGigabytesFollowsTheSquarings) {
    // Zeros after A change its CRC as A's register run through them: combining with a run
    // of zeros' CRC done in two halves must agree with doing it in one.
    const Bytes a = RandomBytes(100, 2);
    const uint32_t crcA = Crc32(0, a);
    const uint64_t half = uint64_t{3} << 31;
    const Bytes zeros(4096, 0);
    const uint32_t zerosCrc = Crc32(0, zeros);
    // crc(A + Z4096) two ways, then the same law at lengths past 32 bits.
    EXPECT_EQ(Crc32Combine(crcA, zerosCrc, zeros.size()), Crc32(crcA, zeros));
    const uint32_t viaHalves = Crc32Combine(Crc32Combine(crcA, 0, half), 0, half);
    EXPECT_EQ(Crc32Combine(viaHalves, 0, 0), viaHalves);
    EXPECT_NE(viaHalves, Crc32Combine(crcA, 0, half));
    EXPECT_EQ(Crc32Combine(crcA, 0, 2 * half), Crc32Combine(Crc32Combine(crcA, 0, half), 0, half));
}

}  // namespace
}  // namespace tolvane::archiver::encodings::testing
