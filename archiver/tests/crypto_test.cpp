// The primitives against published vectors: PBKDF2-HMAC-SHA1 (RFC 6070, and Python's
// hashlib.pbkdf2_hmac at WinZip's AES lengths), HMAC-SHA1 (RFC 2202), SHA-1 (FIPS 180),
// AES (the FIPS-197 keys, in WinZip's counter mode: blocks computed with openssl enc
// -aes-N-ecb over the counter blocks 1, 2 and 257; in CBC mode, NIST SP 800-38A's), and
// the traditional cipher as an encrypt/decrypt round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "archiver/base/unpack_error.h"
#include "archiver/crypto/aes_cbc.h"
#include "archiver/crypto/aes_ctr.h"
#include "archiver/crypto/hmac_sha1.h"
#include "archiver/crypto/pbkdf2.h"
#include "archiver/crypto/sha1.h"
#include "archiver/crypto/zip_crypto.h"

namespace tolvane::archiver {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string Hex(const uint8_t* data, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < count; ++i) {
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 15];
    }
    return hex;
}

TEST(Pbkdf2HmacSha1, GivesTheRfc6070Vectors) {
    struct Case {
        std::string password;
        std::string salt;
        uint32_t iterations;
        std::string derived;
    };
    const Case cases[] = {
        {"password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {"password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {"password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
        // Longer than one HMAC output: two blocks, the second cut short.
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        // NUL bytes inside password and salt.
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
        // WinZip's AES: both keys and the 2-byte check value in 1,000 rounds, 34, 50 and 66
        // bytes for 128, 192 and 256-bit keys (Python's hashlib.pbkdf2_hmac). A password
        // longer than SHA-1's block is hashed first, as HMAC keys are.
        {std::string(100, 'x'), "salt", 1000, "66afff123540f2fcbc83681ff8e1e73b087fd64f344163cc7dce79fa2eccd9f7751e"},
        {"p\xe2\x82\xac" "ssw\xe2\x8a\x95" "rd \xc3\xbc" "n\xc3\xaf" "code",
         std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b", 12), 1000,
         "059e5a4900a7ae179236f9a8d3678d4bddc20e050c0a13220bfdb13928653b0ce187c4a4fbf3a6b7066bf7f4e0a44840550f"},
        {"bench-password", "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 1000,
         "1bff0150cd0c584565021d03b1e3d027d638caee814a32b3451baf9966256bf6aa8c41cc5d5bccfbab0440c620fbf5cfad3c41"
         "25c1861cddde64e104648e43130978"},
    };
    // Rounds in the reused keyed object (Wine and Windows 8 on grant it) and in duplicates
    // of it (Windows 7's way), several blocks from one object: each round leaves it as it was.
    for (const crypto::Pbkdf2Sha1::Rounds rounds :
         {crypto::Pbkdf2Sha1::Rounds::InTheKeyedObject, crypto::Pbkdf2Sha1::Rounds::Duplicated}) {
        EXPECT_EQ(crypto::Pbkdf2Sha1(Bytes("password"), rounds).rounds(), rounds);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.derived);
            const std::vector<uint8_t> derived =
                crypto::Pbkdf2HmacSha1(Bytes(c.password), Bytes(c.salt), c.iterations, c.derived.size() / 2, rounds);
            EXPECT_EQ(Hex(derived.data(), derived.size()), c.derived);
        }
    }
}

// A block derived on its own, out of order, is that block of the whole key (Python's
// hashlib.pbkdf2_hmac, 80 bytes): an AES entry's check value is in its last block, derived
// first.
TEST(Pbkdf2Sha1, DerivesABlockOnItsOwn) {
    const std::vector<uint8_t> salt = FromHex("0102030405060708090a0b0c0d0e0f10");
    crypto::Pbkdf2Sha1 derivation(Bytes("bench-password"));
    const struct {
        uint32_t index;
        const char* block;
    } cases[] = {{4, "648e431309785f99b2c7ec95d15baaf8b0050a02"}, {2, "814a32b3451baf9966256bf6aa8c41cc5d5bccfb"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const crypto::Pbkdf2Sha1::Block block = derivation.DeriveBlock(salt, 1000, c.index);
        EXPECT_EQ(Hex(block.data(), block.size()), c.block);
    }
}

TEST(Pbkdf2HmacSha1, TakesAnEmptyPassword) {
    // Whatever it gives, it must be what HMAC-SHA1 with the empty key gives for one round:
    // HMAC(key "", salt || 00000001).
    const std::vector<uint8_t> salt = Bytes("saltsalt");
    std::vector<uint8_t> block = salt;
    block.insert(block.end(), {0, 0, 0, 1});
    crypto::HmacSha1 hmac({});
    hmac.Update(block.data(), block.size());
    const auto expected = hmac.Finish();
    const std::vector<uint8_t> derived = crypto::Pbkdf2HmacSha1({}, salt, 1, 20);
    EXPECT_EQ(Hex(derived.data(), derived.size()), Hex(expected.data(), expected.size()));
}

TEST(HmacSha1, GivesTheRfc2202Vectors) {
    struct Case {
        std::vector<uint8_t> key;
        std::string data;
        std::string code;
    };
    const Case cases[] = {
        {std::vector<uint8_t>(20, 0x0b), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {Bytes("Jefe"), "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        // A key longer than SHA-1's block is hashed first.
        {std::vector<uint8_t>(80, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        crypto::HmacSha1 hmac(c.key);
        // Fed in two pieces: the code is of everything given.
        const size_t half = c.data.size() / 2;
        hmac.Update(reinterpret_cast<const uint8_t*>(c.data.data()), half);
        hmac.Update(reinterpret_cast<const uint8_t*>(c.data.data()) + half, c.data.size() - half);
        const auto code = hmac.Finish();
        EXPECT_EQ(Hex(code.data(), code.size()), c.code);
    }
}

TEST(Sha1, GivesTheFips180VectorsFedInPieces) {
    struct Case {
        std::string data;
        std::string digest;
    };
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digest);
        crypto::Sha1 sha;
        const std::vector<uint8_t> data = Bytes(c.data);
        const size_t third = data.size() / 3;
        sha.Update(data.data(), third);
        sha.Update(std::span(data).subspan(third));
        const auto digest = sha.Finish();
        EXPECT_EQ(Hex(digest.data(), digest.size()), c.digest);
    }
}

TEST(AesCbcDecryptor, GivesTheSp80038aVectorsInPiecesOfAnySize) {
    const std::vector<uint8_t> iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const std::string plain =
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
    struct Case {
        std::string key;
        std::string cipher;
    };
    const Case cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
         "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
         "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    };
    // Each call goes on from the block before it, whatever the pieces.
    const std::vector<std::vector<size_t>> splits = {{64}, {16, 48}, {16, 16, 16, 16}, {48, 16}, {32, 32}};
    for (const Case& c : cases) {
        for (const std::vector<size_t>& split : splits) {
            SCOPED_TRACE(c.key + " in " + std::to_string(split.size()) + " pieces from " + std::to_string(split[0]));
            std::vector<uint8_t> data = FromHex(c.cipher);
            crypto::AesCbcDecryptor cbc(FromHex(c.key), std::span<const uint8_t, 16>(iv.data(), 16));
            size_t at = 0;
            for (const size_t part : split) {
                cbc.Decrypt(data.data() + at, part);
                at += part;
            }
            EXPECT_EQ(Hex(data.data(), data.size()), plain);
        }
    }
}

TEST(AesCbcDecryptor, RefusesPartBlocks) {
    const std::vector<uint8_t> key(16, 1);
    const std::vector<uint8_t> iv(16, 2);
    crypto::AesCbcDecryptor cbc(key, std::span<const uint8_t, 16>(iv.data(), 16));
    std::vector<uint8_t> data(31);
    EXPECT_THROW(cbc.Decrypt(data.data(), data.size()), UnpackError);
}

// Every way of driving CNG, whichever this system prefers.
const crypto::WinZipAesCtr::Mode kModes[] = {crypto::WinZipAesCtr::Mode::Ecb, crypto::WinZipAesCtr::Mode::CbcChain,
                                     crypto::WinZipAesCtr::Mode::ChainWhileAlone};

std::string ModeName(crypto::WinZipAesCtr::Mode mode) {
    switch (mode) {
    case crypto::WinZipAesCtr::Mode::Ecb: return "ECB";
    case crypto::WinZipAesCtr::Mode::CbcChain: return "CBC chain";
    case crypto::WinZipAesCtr::Mode::ChainWhileAlone: return "chain while alone";
    }
    return "?";
}

TEST(WinZipAesCtr, KeyStreamIsTheLittleEndianCounterFromOneEncrypted) {
    struct Case {
        std::string key;
        std::string blocks1and2;
    };
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "e37cd363dd7c87a09aff0e3e60e09c82fb8ae31ba5db9cad97364d8722d47326"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617",
         "094a723ceaf7f7b732e05b90d35b8cf1a8fd516dfc09cbb9b38b8527ff25bbe4"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "c7b519846a11411cd6ac07cb03f801a84ef4b88bebd54953c37ffaf66efaca7b"},
    };
    for (const crypto::WinZipAesCtr::Mode mode : kModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(ModeName(mode) + " " + c.key);
            crypto::WinZipAesCtr ctr(FromHex(c.key), mode);
            std::vector<uint8_t> zeros(32);
            ctr.Apply(zeros.data(), zeros.size());
            EXPECT_EQ(Hex(zeros.data(), zeros.size()), c.blocks1and2);
        }
    }
}

TEST(WinZipAesCtr, PiecesOfAnySizeGiveTheSameStream) {
    const std::vector<uint8_t> key = FromHex("000102030405060708090a0b0c0d0e0f");
    std::vector<uint8_t> original(10000);
    for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> whole = original;
    crypto::WinZipAesCtr(key, crypto::WinZipAesCtr::Mode::Ecb).Apply(whole.data(), whole.size());
    for (const crypto::WinZipAesCtr::Mode mode : kModes) {
        SCOPED_TRACE(ModeName(mode));
        // Past the first 4 KB of key stream, so the chain goes on from one batch to the next.
        std::vector<uint8_t> pieces = original;
        crypto::WinZipAesCtr ctr(key, mode);
        const size_t sizes[] = {1, 15, 16, 17, 4095, 4096, 1};
        size_t at = 0;
        for (size_t i = 0; at < pieces.size(); ++i) {
            const size_t part = std::min(sizes[i % std::size(sizes)], pieces.size() - at);
            ctr.Apply(pieces.data() + at, part);
            at += part;
        }
        EXPECT_EQ(Hex(pieces.data(), pieces.size()), Hex(whole.data(), whole.size()));
        // Block 257 starts at 4096: the counter carries into its second byte.
        std::vector<uint8_t> zeros(4096 + 16);
        crypto::WinZipAesCtr(key, mode).Apply(zeros.data(), zeros.size());
        EXPECT_EQ(Hex(zeros.data() + 4096, 16), "6d820fbb3ae162cdae0387ea5a1a7bfd");
    }
}

// A stream that shares the choice goes from its chain to ECB and back as other such streams
// come and go (on other threads, in the archiver), and its stream stays whole.
TEST(WinZipAesCtr, AStreamKeepsItsChainWhileOthersComeAndGo) {
    const std::vector<uint8_t> key = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    std::vector<uint8_t> expected(5 * 4096);
    crypto::WinZipAesCtr(key, crypto::WinZipAesCtr::Mode::Ecb).Apply(expected.data(), expected.size());
    std::vector<uint8_t> stream(expected.size());
    crypto::WinZipAesCtr alone(key, crypto::WinZipAesCtr::Mode::ChainWhileAlone);
    alone.Apply(stream.data(), 4096 + 100);  // two batches through the chain
    {
        crypto::WinZipAesCtr other(key, crypto::WinZipAesCtr::Mode::ChainWhileAlone);
        alone.Apply(stream.data() + 4096 + 100, 2 * 4096);  // through ECB
        std::vector<uint8_t> others(4096);
        other.Apply(others.data(), others.size());
        EXPECT_EQ(Hex(others.data(), others.size()), Hex(expected.data(), 4096));
    }
    alone.Apply(stream.data() + 3 * 4096 + 100, stream.size() - 3 * 4096 - 100);  // the chain again
    EXPECT_EQ(Hex(stream.data(), stream.size()), Hex(expected.data(), expected.size()));
}

TEST(WinZipAesCtr, RefusesKeysOfOtherLengths) {
    for (const size_t length : {0u, 15u, 20u, 33u}) {
        SCOPED_TRACE(length);
        EXPECT_THROW(crypto::WinZipAesCtr(std::vector<uint8_t>(length, 1)), UnpackError);
    }
}

TEST(ZipCryptoKeys, DecryptsWhatItEncrypted) {
    const std::vector<uint8_t> password = Bytes("secret");
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 5);
    const std::vector<uint8_t> original = data;
    crypto::ZipCryptoKeys(password).Encrypt(data.data(), data.size());
    EXPECT_NE(data, original);
    crypto::ZipCryptoKeys keys(password);
    keys.Decrypt(data.data(), 300);
    keys.Decrypt(data.data() + 300, data.size() - 300);
    EXPECT_EQ(data, original);
}

TEST(ZipCryptoCheckByte, IsTheCrcsHighByteOrTheTimesWithDataDescriptors) {
    EXPECT_EQ(crypto::ZipCryptoCheckByte(0x0001, 0xA1B2C3D4, 0x1234), 0xA1);
    EXPECT_EQ(crypto::ZipCryptoCheckByte(0x0009, 0xA1B2C3D4, 0x1234), 0x12);
}

}  // namespace
}  // namespace tolvane::archiver
