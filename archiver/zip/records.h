#pragma once
// What the parts of the zip directory reader share: the records' fixed sizes and
// signatures, and a reader of little-endian fields that calls running off a record's end
// a damaged archive.

#include <cstddef>
#include <cstdint>
#include <string>

#include "archiver/base/unpack_error.h"

namespace tolvane::archiver::zip {

constexpr size_t kEndRecordSize = 22;
constexpr size_t kMaxCommentSize = 65535;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndRecordSize = 56;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
// The whole central directory is read into memory; refuse absurd claims before allocating.
constexpr uint64_t kMaxDirectorySize = 512ull << 20;

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kDigitalSignature = 0x05054b50;

// Little-endian fields of a record held in memory; running off its end is a damaged archive.
class FieldReader {
public:
    FieldReader(const unsigned char* data, size_t size) : data_(data), size_(size) {}

    bool Has(size_t count) const { return count <= size_ - at_; }
    size_t position() const { return at_; }
    void Rewind(size_t position) { at_ = position; }
    void Skip(size_t count) {
        Need(count);
        at_ += count;
    }
    uint16_t U16() { return static_cast<uint16_t>(Number(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Number(4)); }
    uint64_t U64() { return Number(8); }
    std::string Bytes(size_t count) {
        Need(count);
        std::string bytes(reinterpret_cast<const char*>(data_ + at_), count);
        at_ += count;
        return bytes;
    }

private:
    void Need(size_t count) const {
        if (!Has(count)) throw UnpackError(FailureKind::RecordCutShort);
    }
    uint64_t Number(size_t count) {
        Need(count);
        uint64_t value = 0;
        for (size_t i = 0; i < count; ++i) value |= static_cast<uint64_t>(data_[at_ + i]) << (8 * i);
        at_ += count;
        return value;
    }

    const unsigned char* data_;
    size_t size_;
    size_t at_ = 0;
};

inline bool HasSignature(const unsigned char* at, uint32_t signature) {
    const uint32_t value = at[0] | at[1] << 8 | at[2] << 16 | uint32_t{at[3]} << 24;
    return value == signature;
}

}  // namespace tolvane::archiver::zip
