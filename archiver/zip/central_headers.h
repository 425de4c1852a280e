#pragma once
// The central directory's headers: walking the chain of them, where the directory really
// starts (leading junk, a wrong size or offset), and the entry each header describes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archiver/base/byte_range_reader.h"
#include "archiver/zip/end_records.h"
#include "archiver/zip/zip_directory.h"

namespace tolvane::archiver::zip {

// One central header as it stands: the entry as its fixed fields give it (the sizes and
// the offset in their 32-bit form, the name not yet decoded), and its extra fields.
struct CentralHeader {
    ZipEntry fields;
    std::string extra;
};

// The chain of whole central headers from the start of bytes, and how many bytes it takes.
struct HeaderChain {
    std::vector<CentralHeader> headers;
    size_t length = 0;
};

// Every whole central header from the start of bytes, up to the first that is not one.
HeaderChain WalkCentralHeaders(const std::vector<unsigned char>& bytes);

// The entry a header describes, its extra fields read and its name decoded.
ZipEntry EntryFrom(const CentralHeader& header);

// The archive's digital signature record, which may close the directory: signature,
// 16-bit size, that many bytes, and nothing after.
bool IsSignatureRecordAt(const std::vector<unsigned char>& bytes, size_t at);

struct DirectoryStart {
    uint64_t position = 0;  // in the file
    uint64_t shift = 0;     // added to every declared offset: the length of leading junk
    bool sizeAgrees = true;
};

// The directory ends where the end records begin; it starts its declared size before
// that, which also gives the length of any leading junk (a self-extracting stub). When no
// header stands there, or the headers from the declared offset (taken without junk)
// reach the end and so cover more, the size is wrong and the offset is taken, as Info-ZIP
// does when it compensates. Nothing when no directory stands where the end record says,
// by its size or by its offset.
std::optional<DirectoryStart> FindDirectoryStart(const ByteRangeReader& input, const EndRecord& end);

}  // namespace tolvane::archiver::zip
