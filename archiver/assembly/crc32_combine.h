#pragma once
// The CRC-32 of two pieces of a file one after the other, from their CRCs and the second's
// length, without their bytes: how a file's CRC is had from its parts'. zlib has this only
// for 64-bit lengths where it is built for large files, which MinGW's is not.

#include <cstdint>

namespace tolvane::archiver::assembly {

uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t secondLength);

}  // namespace tolvane::archiver::assembly
