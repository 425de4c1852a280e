#include "archiver/zip/zip_directory.h"

#include <zlib.h>

#include <algorithm>
#include <string_view>

#include "archiver/output/name_bytes.h"

namespace tolvane::unpack {
namespace {

constexpr size_t kEndRecordSize = 22;
constexpr size_t kMaxCommentSize = 65535;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndRecordSize = 56;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
// The whole central directory is read into memory; refuse absurd claims before allocating.
constexpr uint64_t kMaxDirectorySize = 512ull << 20;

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

bool HasSignature(const unsigned char* at, uint32_t signature) {
    const uint32_t value = at[0] | at[1] << 8 | at[2] << 16 | uint32_t{at[3]} << 24;
    return value == signature;
}

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kDigitalSignature = 0x05054b50;

// One field of the end records that counts the directory's entries, for the check
// against the headers really there.
struct DeclaredCount {
    FailureKind differs;  // the damage reported when it disagrees: it names the field
    uint64_t value;
    uint64_t modulus;  // 0x10000 for a 16-bit field (it wraps past 65535 entries), 0 for none
};

struct EndRecord {
    uint64_t position = 0;  // of the end record in the file
    uint64_t entryCount = 0;
    uint64_t directorySize = 0;
    uint64_t directoryOffset = 0;  // as declared: relative to the archive's own start
    uint64_t directoryEnd = 0;     // where the central directory actually ends in the file
    std::vector<DeclaredCount> counts;
};

std::vector<unsigned char> ReadTail(const ByteRangeReader& input, size_t count) {
    std::vector<unsigned char> tail(count);
    if (!input.ReadAt(input.size() - count, tail.data(), count)) throw UnpackError(FailureKind::ArchiveEndUnreadable);
    return tail;
}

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
    zip64.Skip(4 + 8 + 2 + 2 + 4 + 4);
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

// FILETIME ticks: 100 ns from 1601, the Unix epoch 11644473600 s after it.
uint64_t FromUnixTime(int64_t seconds) { return static_cast<uint64_t>(seconds + 11644473600ll) * 10000000ull; }

struct ExtraFields {
    std::optional<std::string> unicodePath;  // UTF-8, only when it matches the header's name
};

void ReadZip64Extra(FieldReader& field, size_t size, ZipEntry& entry, uint32_t rawCompressed, uint32_t rawUncompressed,
                    uint32_t rawOffset) {
    const size_t start = field.position();
    auto take = [&](uint64_t& target) {
        if (field.position() + 8 > start + size) throw UnpackError(FailureKind::Zip64SizesMissing);
        target = field.U64();
    };
    if (rawUncompressed == 0xFFFFFFFF) take(entry.uncompressedSize);
    if (rawCompressed == 0xFFFFFFFF) take(entry.compressedSize);
    if (rawOffset == 0xFFFFFFFF) take(entry.localHeaderOffset);
    field.Skip(start + size - field.position());
}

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
            entry.aesVersion = field.U16();
            field.Skip(2);
            entry.aesStrength = static_cast<uint8_t>(field.Bytes(1)[0]);
            entry.aesMethod = field.U16();
        } else if (id == 0x7075 && size >= 5) {  // Info-ZIP Unicode path: version, CRC of the header name, UTF-8
            const uint8_t version = static_cast<uint8_t>(field.Bytes(1)[0]);
            const uint32_t nameCrc = field.U32();
            const uLong actual = ::crc32(0, reinterpret_cast<const Bytef*>(entry.rawName.data()),
                                         static_cast<uInt>(entry.rawName.size()));
            if (version == 1 && nameCrc == actual) found.unicodePath = field.Bytes(size - 5);
        }
    }
    return found;
}

// One central header as it stands: its fixed fields and the variable parts after them.
struct CentralHeader {
    uint16_t versionMadeBy = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint32_t externalAttributes = 0;
    uint32_t localHeaderOffset = 0;
    std::string name;
    std::string extra;
};

// The whole central header at the reader's position, moving past it; nothing (and the
// position unchanged) when no header starts there or it runs past the end of the bytes.
std::optional<CentralHeader> NextCentralHeader(FieldReader& fields) {
    const size_t start = fields.position();
    if (!fields.Has(kCentralHeaderSize) || fields.U32() != kCentralSignature) {
        fields.Rewind(start);
        return std::nullopt;
    }
    CentralHeader header;
    header.versionMadeBy = fields.U16();
    fields.Skip(2);
    header.flags = fields.U16();
    header.method = fields.U16();
    header.dosTime = fields.U16();
    header.dosDate = fields.U16();
    header.crc = fields.U32();
    header.compressedSize = fields.U32();
    header.uncompressedSize = fields.U32();
    const uint16_t nameSize = fields.U16();
    const uint16_t extraSize = fields.U16();
    const uint16_t commentSize = fields.U16();
    fields.Skip(2 + 2);
    header.externalAttributes = fields.U32();
    header.localHeaderOffset = fields.U32();
    if (!fields.Has(size_t{nameSize} + extraSize + commentSize)) {
        fields.Rewind(start);
        return std::nullopt;
    }
    header.name = fields.Bytes(nameSize);
    header.extra = fields.Bytes(extraSize);
    fields.Skip(commentSize);
    return header;
}

// The chain of whole central headers from the start of bytes, and how many bytes it takes.
struct HeaderChain {
    std::vector<CentralHeader> headers;
    size_t length = 0;
};

HeaderChain WalkCentralHeaders(const std::vector<unsigned char>& bytes) {
    HeaderChain chain;
    FieldReader fields(bytes.data(), bytes.size());
    while (std::optional<CentralHeader> header = NextCentralHeader(fields)) chain.headers.push_back(std::move(*header));
    chain.length = fields.position();
    return chain;
}

ZipEntry EntryFrom(const CentralHeader& header) {
    ZipEntry entry;
    entry.versionMadeBy = header.versionMadeBy;
    entry.flags = header.flags;
    entry.method = header.method;
    entry.dosTime = header.dosTime;
    entry.dosDate = header.dosDate;
    entry.crc = header.crc;
    entry.externalAttributes = header.externalAttributes;
    entry.compressedSize = header.compressedSize;
    entry.uncompressedSize = header.uncompressedSize;
    entry.localHeaderOffset = header.localHeaderOffset;
    entry.rawName = header.name;
    const ExtraFields extras =
        ReadExtras(header.extra, entry, header.compressedSize, header.uncompressedSize, header.localHeaderOffset);
    if (entry.flags & 0x0800)
        entry.name = NameFromBytes(entry.rawName, NameEncoding::Utf8);
    else if (extras.unicodePath)
        entry.name = NameFromBytes(*extras.unicodePath, NameEncoding::Utf8);
    else
        entry.name = NameFromBytes(entry.rawName, NameEncoding::CodePage437);
    return entry;
}

bool HasSignatureAt(const std::vector<unsigned char>& bytes, size_t at, uint32_t signature) {
    return at + 4 <= bytes.size() && HasSignature(&bytes[at], signature);
}

// The archive's digital signature record, which may close the directory: signature,
// 16-bit size, that many bytes, and nothing after.
bool IsSignatureRecordAt(const std::vector<unsigned char>& bytes, size_t at) {
    if (!HasSignatureAt(bytes, at, kDigitalSignature) || at + 6 > bytes.size()) return false;
    return at + 6 + (bytes[at + 4] | (bytes[at + 5] << 8)) == bytes.size();
}

// How far a chain of central headers starting at start reaches towards end.
uint64_t HeadersReach(const ByteRangeReader& input, uint64_t start, uint64_t end) {
    if (end - start > kMaxDirectorySize) return start;
    std::vector<unsigned char> bytes(static_cast<size_t>(end - start));
    if (!input.ReadAt(start, bytes.data(), bytes.size())) return start;
    return start + WalkCentralHeaders(bytes).length;
}

struct DirectoryStart {
    uint64_t position = 0;  // in the file
    uint64_t shift = 0;     // added to every declared offset: the length of leading junk
    bool sizeAgrees = true;
};

bool HasSignatureInFile(const ByteRangeReader& input, uint64_t at, uint32_t signature) {
    unsigned char bytes[4];
    return input.ReadAt(at, bytes, sizeof bytes) && HasSignature(bytes, signature);
}

// The directory ends where the end records begin; it starts its declared size before
// that, which also gives the length of any leading junk (a self-extracting stub). When no
// header stands there, or the headers from the declared offset (taken without junk)
// reach the end and so cover more, the size is wrong and the offset is taken, as Info-ZIP
// does when it compensates.
std::optional<DirectoryStart> FindDirectoryStart(const ByteRangeReader& input, const EndRecord& end) {
    std::optional<DirectoryStart> bySize;
    if (end.directorySize <= end.directoryEnd) {
        const uint64_t at = end.directoryEnd - end.directorySize;
        const bool hasHeader = end.directorySize == 0 || HasSignatureInFile(input, at, kCentralSignature);
        if (end.directoryOffset <= at && hasHeader) bySize = DirectoryStart{at, at - end.directoryOffset, true};
    }
    const uint64_t byOffset = end.directoryOffset;
    if (bySize && byOffset >= bySize->position) return bySize;
    if (byOffset >= end.directoryEnd || !HasSignatureInFile(input, byOffset, kCentralSignature)) return bySize;
    if (!bySize || HeadersReach(input, byOffset, end.directoryEnd) == end.directoryEnd)
        return DirectoryStart{byOffset, 0, false};
    return bySize;
}

}  // namespace

bool ZipEntry::IsFolder() const {
    if (!rawName.empty() && (rawName.back() == '/' || rawName.back() == '\\')) return true;
    // MS-DOS, NTFS and VFAT hosts mark folders by the directory attribute only.
    const unsigned host = versionMadeBy >> 8;
    const bool dosAttributes = host == 0 || host == 10 || host == 11 || host == 14;
    constexpr uint32_t kDirectoryAttribute = 0x10;
    return dosAttributes && (externalAttributes & kDirectoryAttribute) && uncompressedSize == 0;
}

bool ZipEntry::IsSymbolicLink() const {
    const unsigned host = versionMadeBy >> 8;
    if (host != 3 && host != 19) return false;  // Unix, OS X: the mode sits in the high half
    return ((externalAttributes >> 16) & 0xF000) == 0xA000;
}

bool HasZipEndRecord(const ByteRangeReader& input) { return FindEndRecord(input).has_value(); }

ZipDirectory ReadZipDirectory(const ByteRangeReader& input) {
    const EndRecord end = ReadEndRecord(input);
    const std::optional<DirectoryStart> start = FindDirectoryStart(input, end);
    if (!start) throw UnpackError(FailureKind::DirectoryMisplaced);
    if (end.directoryEnd - start->position > kMaxDirectorySize) throw UnpackError(FailureKind::DirectoryTooLarge);

    ZipDirectory directory;
    directory.directoryOffset = start->position;
    directory.directorySize = end.directoryEnd - start->position;
    std::vector<unsigned char> bytes(static_cast<size_t>(directory.directorySize));
    if (!input.ReadAt(directory.directoryOffset, bytes.data(), bytes.size()))
        throw UnpackError(FailureKind::DirectoryUnreadable);
    // Every header that is there, whatever the end records count (as Info-ZIP and
    // Python's zipfile read them): a count or size that disagrees is reported, never
    // taken as a reason to leave entries out.
    const HeaderChain chain = WalkCentralHeaders(bytes);
    const size_t used = chain.length;
    directory.entries.reserve(chain.headers.size());
    for (const CentralHeader& header : chain.headers) directory.entries.push_back(EntryFrom(header));
    for (ZipEntry& entry : directory.entries) {
        if (entry.localHeaderOffset > UINT64_MAX - start->shift) throw UnpackError(FailureKind::EntryOffsetWrong);
        entry.localHeaderOffset += start->shift;
    }
    const uint64_t found = directory.entries.size();
    if (used < bytes.size() && !IsSignatureRecordAt(bytes, used))
        directory.damage.push_back(
            {.kind = FailureKind::TrailingDirectoryBytes, .number = bytes.size() - used, .other = found});
    if (!start->sizeAgrees)
        directory.damage.push_back(
            {.kind = FailureKind::DirectorySizeDiffers, .number = end.directorySize, .other = directory.directorySize});
    for (const DeclaredCount& count : end.counts) {
        const uint64_t expected = count.modulus ? found % count.modulus : found;
        if (count.value == expected) continue;
        directory.damage.push_back({.kind = count.differs, .number = count.value, .other = found});
        break;
    }
    return directory;
}

void CheckLayout(const ByteRangeReader& input, ZipDirectory& directory) {
    struct Range {
        uint64_t start;
        uint64_t end;
    };
    std::vector<Range> ranges;
    ranges.reserve(directory.entries.size());
    for (ZipEntry& entry : directory.entries) {
        unsigned char header[kLocalHeaderSize];
        if (!input.ReadAt(entry.localHeaderOffset, header, sizeof header) || !HasSignature(header, kLocalSignature))
            throw UnpackError({.kind = FailureKind::LocalHeaderMissing, .name = entry.name});
        const uint64_t nameSize = header[26] | (header[27] << 8);
        const uint64_t extraSize = header[28] | (header[29] << 8);
        entry.dataOffset = entry.localHeaderOffset + kLocalHeaderSize + nameSize + extraSize;
        if (entry.dataOffset > directory.directoryOffset ||
            entry.compressedSize > directory.directoryOffset - entry.dataOffset)
            throw UnpackError({.kind = FailureKind::DataOutsideArchive, .name = entry.name});
        ranges.push_back({entry.localHeaderOffset, entry.dataOffset + entry.compressedSize});
    }
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    for (size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].start < ranges[i - 1].end)
            throw UnpackError(FailureKind::EntriesOverlap);
}

}  // namespace tolvane::unpack
