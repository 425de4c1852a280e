#include "archiver/crypto/strong_header.h"

#include <cstring>

#include "archiver/base/unpack_error.h"
#include "archiver/crypto/decryptor.h"

namespace tolvane::archiver::crypto {
namespace {

constexpr uint16_t kFormat = 3;
constexpr uint16_t kPasswordFlag = 0x0001;
constexpr uint16_t kRandomDataIn3DesFlag = 0x4000;
// The header past the IV is read into memory whole; PKWARE's are a few hundred bytes.
constexpr uint32_t kMaxHeaderSize = 256 * 1024;

UnpackError Damaged() { return UnpackError(FailureKind::StrongHeaderDamaged); }

uint32_t Little(const uint8_t* bytes, size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return value;
}

// The fields after the header's size, in order; running past their end is damage.
class Fields {
public:
    explicit Fields(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    uint16_t U16() { return static_cast<uint16_t>(Little(Take(2), 2)); }
    uint32_t U32() { return Little(Take(4), 4); }
    std::vector<uint8_t> Bytes(size_t count) {
        const uint8_t* start = Take(count);
        return {start, start + count};
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    const uint8_t* Take(size_t count) {
        if (count > bytes_.size() - at_) throw Damaged();
        const uint8_t* start = bytes_.data() + at_;
        at_ += count;
        return start;
    }

    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

// Both encrypted parts hold whole blocks: the random data with a block of padding after
// it, the check data by the format's rule.
bool WholeBlocks(size_t size) { return size >= StrongHeader::kBlock && size % StrongHeader::kBlock == 0; }

void ReadIv(ByteSource& entry, uint32_t crc, uint64_t size, StrongHeader& header) {
    uint8_t field[2];
    ReadEncryptionHeader(entry, field, sizeof field);
    const uint16_t ivSize = static_cast<uint16_t>(Little(field, 2));
    if (ivSize == StrongHeader::kBlock) {
        ReadEncryptionHeader(entry, header.iv, StrongHeader::kBlock);
        header.ivForKey.assign(header.iv, header.iv + StrongHeader::kBlock);
    } else if (ivSize == 0) {
        // None stored: the CRC and the size stand in for it, padded with zeros to a block.
        std::memcpy(header.iv, &crc, sizeof crc);  // MinGW targets are little-endian
        std::memcpy(header.iv + sizeof crc, &size, sizeof size);
        header.ivForKey.assign(header.iv, header.iv + sizeof crc + sizeof size);
    } else {
        // AES wants 16 bytes; other sizes belong to the 8-byte blocks of the ciphers not read.
        throw Damaged();
    }
}

}  // namespace

size_t StrongAesKeySize(uint16_t algorithm) {
    switch (algorithm) {
    case 0x660E: return 16;
    case 0x660F: return 24;
    case 0x6610: return 32;
    }
    return 0;
}

StrongHeader ReadStrongHeader(ByteSource& entry, uint32_t crc, uint64_t size) {
    StrongHeader header;
    ReadIv(entry, crc, size, header);
    uint8_t field[4];
    ReadEncryptionHeader(entry, field, sizeof field);
    const uint32_t restSize = Little(field, 4);
    if (restSize > kMaxHeaderSize) throw Damaged();
    std::vector<uint8_t> rest(restSize);
    ReadEncryptionHeader(entry, rest.data(), rest.size());

    Fields fields(rest);
    const uint16_t format = fields.U16();
    const uint16_t algorithm = fields.U16();
    const uint16_t bitLength = fields.U16();
    const uint16_t flags = fields.U16();
    if (format != kFormat) throw Damaged();
    if (flags & kStrongCertificates)
        throw UnpackError(FailureKind::StrongHeaderCertificates);
    header.keySize = StrongAesKeySize(algorithm);
    if (header.keySize == 0 || (flags & kRandomDataIn3DesFlag))
        throw UnpackError(FailureKind::StrongHeaderNotAes);
    if (bitLength != header.keySize * 8 || !(flags & kPasswordFlag)) throw Damaged();
    header.encryptedRandom = fields.Bytes(fields.U16());
    // Certificate processing data; with a password alone there is none.
    if (fields.U32() != 0) throw Damaged();
    header.encryptedCheck = fields.Bytes(fields.U16());
    if (!fields.AtEnd() || !WholeBlocks(header.encryptedRandom.size()) || !WholeBlocks(header.encryptedCheck.size()))
        throw Damaged();
    return header;
}

}  // namespace tolvane::archiver::crypto
