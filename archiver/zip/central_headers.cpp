/*
 * Parses a ZIP central directory held in memory into a chain of headers, turns a header into a
 * finished entry, and works out where in the file the directory begins. Walking stops at the first
 * bytes that are not a whole header, and the length reached tells a caller how much was
 * understood. The search for the start relies on that same walk: when the declared size and offset
 * disagree, the offset wins only if headers chain from it exactly to the directory's end.
 */
#include "archiver/zip/central_headers.h"

#include "archiver/output/name_bytes.h"
#include "archiver/zip/extra_fields.h"
#include "archiver/zip/records.h"

namespace tolvane::archiver::zip {
namespace {

// The whole central header at the reader's position, moving past it; nothing (and the
// position unchanged) when no header starts there or it runs past the end of the bytes.
std::optional<CentralHeader> NextCentralHeader(FieldReader& fields) {
    const size_t start = fields.position();
    // The size test comes first so that the fixed fields below can be read without further checks.
    // The signature is consumed by the comparison, hence the rewind on failure.
    if (!fields.Has(kCentralHeaderSize) || fields.U32() != kCentralSignature) {
        fields.Rewind(start);
        return std::nullopt;
    }
    CentralHeader header;
    ZipEntry& entry = header.fields;
    entry.versionMadeBy = fields.U16();
    fields.Skip(2);
    entry.flags = fields.U16();
    entry.method = fields.U16();
    entry.dosTime = fields.U16();
    entry.dosDate = fields.U16();
    entry.crc = fields.U32();
    entry.compressedSize = fields.U32();
    entry.uncompressedSize = fields.U32();
    const uint16_t nameSize = fields.U16();
    const uint16_t extraSize = fields.U16();
    const uint16_t commentSize = fields.U16();
    fields.Skip(2 + 2);
    entry.externalAttributes = fields.U32();
    entry.localHeaderOffset = fields.U32();
    // The three variable parts are checked together before any is taken, so a header cut off in
    // its comment is refused whole.
    if (!fields.Has(size_t{nameSize} + extraSize + commentSize)) {
        fields.Rewind(start);
        return std::nullopt;
    }
    entry.rawName = fields.Bytes(nameSize);
    header.extra = fields.Bytes(extraSize);
    fields.Skip(commentSize);
    return header;
}

bool HasSignatureAt(const std::vector<unsigned char>& bytes, size_t at, uint32_t signature) {
    return at + 4 <= bytes.size() && HasSignature(&bytes[at], signature);
}

// How far a chain of central headers starting at start reaches towards end.
uint64_t HeadersReach(const ByteRangeReader& input, uint64_t start, uint64_t end) {
    // Giving back start means no progress, which the caller sees as not reaching the end. Needs
    // start <= end, or the subtraction wraps.
    if (end - start > kMaxDirectorySize) return start;
    std::vector<unsigned char> bytes(static_cast<size_t>(end - start));
    if (!input.ReadAt(start, bytes.data(), bytes.size())) return start;
    return start + WalkCentralHeaders(bytes).length;
}

bool HasSignatureInFile(const ByteRangeReader& input, uint64_t at, uint32_t signature) {
    unsigned char bytes[4];
    return input.ReadAt(at, bytes, sizeof bytes) && HasSignature(bytes, signature);
}

}  // namespace

HeaderChain WalkCentralHeaders(const std::vector<unsigned char>& bytes) {
    HeaderChain chain;
    FieldReader fields(bytes.data(), bytes.size());
    while (std::optional<CentralHeader> header = NextCentralHeader(fields)) chain.headers.push_back(std::move(*header));
    // A failed header rewinds, so the position counts whole headers only.
    chain.length = fields.position();
    return chain;
}

ZipEntry EntryFrom(const CentralHeader& header) {
    const ZipEntry& raw = header.fields;
    ZipEntry entry = raw;
    // The 32-bit values come from raw, untouched by changes to entry; the casts lose nothing, as
    // U32 read them.
    const ExtraFields extras = ReadExtras(header.extra, entry, static_cast<uint32_t>(raw.compressedSize),
                                          static_cast<uint32_t>(raw.uncompressedSize),
                                          static_cast<uint32_t>(raw.localHeaderOffset));
    // Flag bit 11 marks the name as UTF-8 and outranks a Unicode path in the extra fields; code
    // page 437 is the fallback.
    if (entry.flags & 0x0800)
        entry.name = output::NameFromBytes(entry.rawName, output::NameEncoding::Utf8);
    else if (extras.unicodePath)
        entry.name = output::NameFromBytes(*extras.unicodePath, output::NameEncoding::Utf8);
    else
        entry.name = output::NameFromBytes(entry.rawName, output::NameEncoding::CodePage437);
    return entry;
}

bool IsSignatureRecordAt(const std::vector<unsigned char>& bytes, size_t at) {
    if (!HasSignatureAt(bytes, at, kDigitalSignature) || at + 6 > bytes.size()) return false;
    // The size is little-endian: bytes 10 01 (hex) give 272, so the record must end at + 278.
    return at + 6 + (bytes[at + 4] | (bytes[at + 5] << 8)) == bytes.size();
}

std::optional<DirectoryStart> FindDirectoryStart(const ByteRangeReader& input, const EndRecord& end) {
    std::optional<DirectoryStart> bySize;
    if (end.directorySize <= end.directoryEnd) {
        const uint64_t at = end.directoryEnd - end.directorySize;
        const bool hasHeader = end.directorySize == 0 || HasSignatureInFile(input, at, kCentralSignature);
        // With the end at 1000, size 200 and offset 700, the position is 800 and the shift 100. An
        // offset beyond the position would make the shift wrap.
        if (end.directoryOffset <= at && hasHeader) bySize = DirectoryStart{at, at - end.directoryOffset, true};
    }
    const uint64_t byOffset = end.directoryOffset;
    if (bySize && byOffset >= bySize->position) return bySize;
    if (byOffset >= end.directoryEnd || !HasSignatureInFile(input, byOffset, kCentralSignature)) return bySize;
    // With the end at 1000, size 100 and offset 700, headers chaining from 700 to 1000 overrule
    // the position 900. Without a candidate by size, the signature alone is enough.
    if (!bySize || HeadersReach(input, byOffset, end.directoryEnd) == end.directoryEnd)
        return DirectoryStart{byOffset, 0, false};
    return bySize;
}

}  // namespace tolvane::archiver::zip
