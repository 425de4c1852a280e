#include "archiver/zip/end_records.h"

#include <algorithm>

#include "archiver/zip/records.h"

namespace tolvane::archiver::zip {
namespace {

std::vector<unsigned char> ReadTail(const ByteRangeReader& input, size_t count) {
    std::vector<unsigned char> tail(count);
    if (!input.ReadAt(input.size() - count, tail.data(), count)) throw UnpackError(FailureKind::ArchiveEndUnreadable);
    return tail;
}

// From version 6.2 of the format the zip64 end record may go on to say how the central
// directory is compressed and encrypted (PKWARE's central directory encryption, which
// also masks the names and sizes in the local headers): no such directory is read here.
void RefuseEncryptedDirectory(const ByteRangeReader& input, uint64_t at, uint64_t recordSize, uint16_t versionNeeded) {
    // Method, compressed and original sizes, cipher, key bits, flags, hash id and length.
    constexpr size_t kVersion2Size = 2 + 8 + 8 + 2 + 2 + 2 + 2 + 2;
    constexpr uint64_t kVersion1Size = kZip64EndRecordSize - 12;  // the size field counts from after itself
    if ((versionNeeded & 0xFF) < 62 || recordSize < kVersion1Size + kVersion2Size) return;
    unsigned char fields[kVersion2Size];
    if (!input.ReadAt(at + kZip64EndRecordSize, fields, sizeof fields)) return;
    FieldReader version2(fields, sizeof fields);
    const uint16_t method = version2.U16();
    version2.Skip(8 + 8);
    if (version2.U16() != 0) throw UnpackError(FailureKind::DirectoryEncrypted);
    if (method != 0) throw UnpackError(FailureKind::DirectoryCompressed);
}

void ReadZip64End(const ByteRangeReader& input, EndRecord& end) {
    if (end.position < kZip64LocatorSize) return;
    unsigned char locator[kZip64LocatorSize];
    if (!input.ReadAt(end.position - kZip64LocatorSize, locator, sizeof locator)) return;
    if (!HasSignature(locator, kZip64LocatorSignature)) return;
    FieldReader fields(locator, sizeof locator);
    fields.Skip(8);
    const uint64_t declared = fields.U64();
    // The record usually sits right before its locator; look there first so leading junk
    // does not matter, then at the declared offset.
    unsigned char record[kZip64EndRecordSize];
    uint64_t at = end.position - kZip64LocatorSize - kZip64EndRecordSize;
    if (end.position < kZip64LocatorSize + kZip64EndRecordSize || !input.ReadAt(at, record, sizeof record) ||
        !HasSignature(record, kZip64EndSignature)) {
        at = declared;
        if (!input.ReadAt(at, record, sizeof record) || !HasSignature(record, kZip64EndSignature))
            throw UnpackError(FailureKind::Zip64EndMissing);
    }
    FieldReader zip64(record, sizeof record);
    zip64.Skip(4);
    const uint64_t recordSize = zip64.U64();
    zip64.Skip(2);
    const uint16_t versionNeeded = zip64.U16();
    zip64.Skip(4 + 4);
    RefuseEncryptedDirectory(input, at, recordSize, versionNeeded);
    const uint64_t onThisDisk = zip64.U64();
    end.entryCount = zip64.U64();
    // The 16-bit fields of the classic record then say 0xFFFF, or the same count.
    std::erase_if(end.counts, [](const DeclaredCount& count) { return count.value == 0xFFFF; });
    end.counts.push_back({FailureKind::Zip64CountOnThisDiskDiffers, onThisDisk, 0});
    end.counts.push_back({FailureKind::Zip64TotalCountDiffers, end.entryCount, 0});
    end.directorySize = zip64.U64();
    end.directoryOffset = zip64.U64();
    end.directoryEnd = at;
}

}  // namespace

// The last end record whose comment reaches exactly to the end of the file, else the
// last one whose comment fits (some archives carry junk after the comment).
std::optional<uint64_t> FindEndRecord(const ByteRangeReader& input) {
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(input.size(), kEndRecordSize + kMaxCommentSize));
    if (tailSize < kEndRecordSize) return std::nullopt;
    const std::vector<unsigned char> tail = ReadTail(input, tailSize);
    std::optional<size_t> fitting;
    for (size_t i = tailSize - kEndRecordSize + 1; i-- > 0;) {
        if (!HasSignature(&tail[i], kEndSignature)) continue;
        const size_t commentSize = tail[i + 20] | (tail[i + 21] << 8);
        const size_t end = i + kEndRecordSize + commentSize;
        if (end == tailSize) return input.size() - tailSize + i;
        if (end < tailSize && !fitting) fitting = i;
    }
    if (fitting) return input.size() - tailSize + *fitting;
    return std::nullopt;
}

EndRecord ReadEndRecord(const ByteRangeReader& input) {
    const std::optional<uint64_t> position = FindEndRecord(input);
    if (!position) throw UnpackError(FailureKind::NotZip);
    unsigned char record[kEndRecordSize];
    if (!input.ReadAt(*position, record, sizeof record)) throw UnpackError(FailureKind::EndRecordUnreadable);
    FieldReader fields(record, sizeof record);
    fields.Skip(4 + 2 + 2);
    EndRecord end;
    end.position = *position;
    const uint16_t onThisDisk = fields.U16();
    end.entryCount = fields.U16();
    end.counts = {{FailureKind::CountOnThisDiskDiffers, onThisDisk, 0x10000},
                  {FailureKind::TotalCountDiffers, end.entryCount, 0x10000}};
    end.directorySize = fields.U32();
    end.directoryOffset = fields.U32();
    end.directoryEnd = *position;
    ReadZip64End(input, end);
    return end;
}

}  // namespace tolvane::archiver::zip
