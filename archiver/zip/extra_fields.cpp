/*
 * Walks the extra area as a chain of id, size and data, copying what the known ids hold into the
 * entry. Each field is read through a reader over its own bytes, so a misread inside one cannot
 * shift the start of the next. The entry's rawName must be set beforehand, because the Unicode
 * path is checked against it. Where two fields give a modification time, the later one stands.
 */
#include "archiver/zip/extra_fields.h"

#include <zlib.h>

#include "archiver/zip/records.h"

namespace tolvane::archiver::zip {
namespace {

// FILETIME ticks: 100 ns from 1601, the Unix epoch 11644473600 s after it.
uint64_t FromUnixTime(int64_t seconds) { return static_cast<uint64_t>(seconds + 11644473600ll) * 10000000ull; }

void ReadZip64Extra(FieldReader& field, size_t size, ZipEntry& entry, uint32_t rawCompressed, uint32_t rawUncompressed,
                    uint32_t rawOffset) {
    const size_t start = field.position();
    // Only the values whose 32-bit field is full are present, packed in this fixed order. If just
    // the compressed size is 0xFFFFFFFF, the first 8 bytes are that size, so the order of the
    // calls below matters.
    auto take = [&](uint64_t& target) {
        if (field.position() + 8 > start + size) throw UnpackError(FailureKind::Zip64SizesMissing);
        target = field.U64();
    };
    if (rawUncompressed == 0xFFFFFFFF) take(entry.uncompressedSize);
    if (rawCompressed == 0xFFFFFFFF) take(entry.compressedSize);
    if (rawOffset == 0xFFFFFFFF) take(entry.localHeaderOffset);
    field.Skip(start + size - field.position());
}

}  // namespace

ExtraFields ReadExtras(const std::string& extra, ZipEntry& entry, uint32_t rawCompressed, uint32_t rawUncompressed,
                       uint32_t rawOffset) {
    ExtraFields found;
    FieldReader fields(reinterpret_cast<const unsigned char*>(extra.data()), extra.size());
    while (fields.Has(4)) {
        const uint16_t id = fields.U16();
        const uint16_t size = fields.U16();
        if (!fields.Has(size)) break;  // a damaged extra area: keep what was read
        const std::string data = fields.Bytes(size);
        FieldReader field(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        if (id == 0x0001) {
            ReadZip64Extra(field, size, entry, rawCompressed, rawUncompressed, rawOffset);
        } else if (id == 0x5455 && size >= 5) {  // extended timestamp: flags, then the Unix mtime
            const uint8_t flags = static_cast<uint8_t>(field.Bytes(1)[0]);
            // The time is signed: 0xFFFFFFFF becomes -1, one second before 1970, not a date in
            // 2106.
            if (flags & 0x01) entry.modified = FromUnixTime(static_cast<int32_t>(field.U32()));
        } else if (id == 0x000a && size >= 32) {  // NTFS: reserved, then tagged attributes
            field.Skip(4);
            while (field.Has(4)) {
                const uint16_t tag = field.U16();
                const uint16_t tagSize = field.U16();
                if (!field.Has(tagSize)) break;
                if (tag == 1 && tagSize >= 8) {
                    entry.modified = field.U64();
                    field.Skip(tagSize - 8);
                } else {
                    field.Skip(tagSize);
                }
            }
        } else if (id == 0x9901 && size >= 7) {  // WinZip AES: version, "AE", strength, the method inside
            // A version left at 0 is how EncryptionOf tells that an AES entry came without this
            // field.
            entry.aesVersion = field.U16();
            field.Skip(2);
            entry.aesStrength = static_cast<uint8_t>(field.Bytes(1)[0]);
            entry.aesMethod = field.U16();
        } else if (id == 0x0017 && size >= 8) {  // PKWARE's strong encryption: format, cipher, key bits, flags
            // With another format strongAlgorithm keeps its value, and EncryptionOf refuses a
            // strongly encrypted entry where that is 0.
            if (field.U16() == 2) {
                entry.strongAlgorithm = field.U16();
                field.Skip(2);
                entry.strongFlags = field.U16();
            }
        } else if (id == 0x7075 && size >= 5) {  // Info-ZIP Unicode path: version, CRC of the header name, UTF-8
            const uint8_t version = static_cast<uint8_t>(field.Bytes(1)[0]);
            const uint32_t nameCrc = field.U32();
            const uLong actual = ::crc32(0, reinterpret_cast<const Bytef*>(entry.rawName.data()),
                                         static_cast<uInt>(entry.rawName.size()));
            // A differing CRC means the header's name was changed after this field was written, so
            // the path is stale. The 5 bytes taken off are the version and the CRC: a field of
            // size 12 holds a 7-byte path.
            if (version == 1 && nameCrc == actual) found.unicodePath = field.Bytes(size - 5);
        }
    }
    return found;
}

}  // namespace tolvane::archiver::zip
