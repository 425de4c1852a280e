#pragma once
// The one loop every entry is unpacked by, whatever its method: bytes from the entry's
// source go through the method's decoder into the checked writer.

#include <cstdint>
#include <span>

#include "archiver/unpack/byte_source.h"
#include "archiver/output/checked_writer.h"
#include "archiver/codecs/decoder.h"

namespace tolvane::unpack {

// Runs decoder (already started) until its stream ends, reading source into
// inputBuffer. Throws UnpackError when the data is damaged or ends early.
void DecodeEntry(ByteSource& source, Decoder& decoder, std::span<uint8_t> inputBuffer, CheckedWriter& out);

}  // namespace tolvane::unpack
