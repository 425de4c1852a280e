#pragma once
// CRC-32 as zip, yEnc and zlib have it (reflected polynomial 0xEDB88320, register
// inverted before and after), continued across calls, and combined from parts.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvane::archiver::encodings {

// The CRC of the bytes so far (crc, 0 for none) continued over data, as zlib's crc32().
uint32_t Crc32(uint32_t crc, std::span<const uint8_t> data);

// The CRC of A followed by B from the CRC of each and B's length, without the bytes
// (zlib's crc32_combine): a whole file's CRC from its parts' pcrc32 values.
uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

// The two ways of computing it, for the tests and fuzz targets that compare them: tables
// (slice-by-16, any processor) and carry-less multiply folding where the processor has it.
enum class Crc32Kernel { Tables, Folding };
bool Crc32KernelUsable(Crc32Kernel kernel);
uint32_t Crc32With(Crc32Kernel kernel, uint32_t crc, std::span<const uint8_t> data);

}  // namespace tolvane::archiver::encodings
