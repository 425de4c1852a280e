#pragma once
// The extra fields of a central header the archiver uses: zip64 sizes and offset, the
// modification time (extended timestamp, NTFS), WinZip's AES field and Info-ZIP's Unicode
// path. Others are passed over; a damaged extra area keeps what was read before the damage.

#include <cstdint>
#include <optional>
#include <string>

#include "archiver/zip/zip_directory.h"

namespace tolvane::archiver::zip {

struct ExtraFields {
    std::optional<std::string> unicodePath;  // UTF-8, only when it matches the header's name
};

// Reads extra into entry. The raw fields are the header's 32-bit ones: a field of
// 0xFFFFFFFF is given in the zip64 extra field, which then must hold it (else UnpackError).
ExtraFields ReadExtras(const std::string& extra, ZipEntry& entry, uint32_t rawCompressed, uint32_t rawUncompressed,
                       uint32_t rawOffset);

}  // namespace tolvane::archiver::zip
