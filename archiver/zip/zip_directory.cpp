#include "archiver/zip/zip_directory.h"

#include <vector>

#include "archiver/zip/central_headers.h"
#include "archiver/zip/end_records.h"
#include "archiver/zip/records.h"

namespace tolvane::archiver::zip {

bool ZipEntry::IsFolder() const {
    if (!rawName.empty() && (rawName.back() == '/' || rawName.back() == '\\')) return true;
    // MS-DOS, NTFS and VFAT hosts mark folders by the directory attribute only.
    const unsigned host = versionMadeBy >> 8;
    const bool dosAttributes = host == 0 || host == 10 || host == 11 || host == 14;
    constexpr uint32_t kDirectoryAttribute = 0x10;
    // An entry with the attribute but a nonzero size counts as a file, so its data is not dropped.
    return dosAttributes && (externalAttributes & kDirectoryAttribute) && uncompressedSize == 0;
}

bool ZipEntry::IsSymbolicLink() const {
    const unsigned host = versionMadeBy >> 8;
    if (host != 3 && host != 19) return false;  // Unix, OS X: the mode sits in the high half
    // The top four bits of the mode are the file type: 0xA1FF & 0xF000 gives 0xA000, a link.
    return ((externalAttributes >> 16) & 0xF000) == 0xA000;
}

bool HasZipEndRecord(const ByteRangeReader& input) { return FindEndRecord(input).has_value(); }

ZipDirectory ReadZipDirectory(const ByteRangeReader& input) {
    const EndRecord end = ReadEndRecord(input);
    const std::optional<DirectoryStart> start = FindDirectoryStart(input, end);
    if (!start) throw UnpackError(FailureKind::DirectoryMisplaced);
    if (end.directoryEnd - start->position > kMaxDirectorySize)
        throw UnpackError(FailureKind::DirectoryTooLarge);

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

}  // namespace tolvane::archiver::zip
