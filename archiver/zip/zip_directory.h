#pragma once
// Reading a zip archive's central directory: the end record (with a comment or leading
// junk such as a self-extracting stub) and the zip64 records (end_records.cpp), each
// entry's header (central_headers.cpp) and the extra fields we use (extra_fields.cpp).
// Then the layout check that refuses overlapping data (layout_check.cpp).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archiver/base/byte_range_reader.h"
#include "archiver/base/unpack_error.h"

namespace tolvane::archiver::zip {

struct ZipEntry {
    std::string rawName;
    std::wstring name;  // decoded: UTF-8 when flagged or given by a Unicode path field, else code page 437
    uint16_t versionMadeBy = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t localHeaderOffset = 0;  // from the start of the file (leading junk accounted for)
    uint32_t externalAttributes = 0;
    // From an NTFS or Unix time extra field, as a FILETIME counts: 100 ns since 1601, UTC.
    std::optional<uint64_t> modified;
    uint64_t dataOffset = 0;           // set by CheckLayout
    // From WinZip's AES extra field (0x9901): 1 for AE-1, 2 for AE-2, 0 without the field;
    // the key strength (1, 2, 3: 128, 192, 256 bits); the method inside the encryption.
    uint16_t aesVersion = 0;
    uint8_t aesStrength = 0;
    uint16_t aesMethod = 0;
    // From PKWARE's strong encryption field (0x0017, central header only): the cipher's id
    // (0 without the field) and the processing flags (password, certificates).
    uint16_t strongAlgorithm = 0;
    uint16_t strongFlags = 0;

    bool IsEncrypted() const { return (flags & 0x0001) != 0; }
    bool IsFolder() const;
    bool IsSymbolicLink() const;
};

struct ZipDirectory {
    std::vector<ZipEntry> entries;
    uint64_t directoryOffset = 0;  // actual position of the central directory in the file
    uint64_t directorySize = 0;
    // What is wrong with the end records or the directory but did not stop it being read;
    // each is reported, and every entry found is still extracted.
    std::vector<Failure> damage;
};

// True when the file ends like a zip archive (an end record within reach of its end).
bool HasZipEndRecord(const ByteRangeReader& input);

// Reads the central directory. Throws UnpackError when the archive cannot be read as one.
ZipDirectory ReadZipDirectory(const ByteRangeReader& input);

// Reads each entry's local header to find where its data starts, and refuses the archive
// (UnpackError) when any entry's data runs outside the file, into the central directory,
// or overlaps another entry's: the classic way to make a small archive inflate to a huge
// size by sharing compressed data among many entries.
void CheckLayout(const ByteRangeReader& input, ZipDirectory& directory);

}  // namespace tolvane::archiver::zip
