#pragma once
// Method 9: deflate64 ("enhanced deflate"), PKWARE's variant of deflate (RFC 1951) with a
// 64 KiB window: length code 285 carries 16 extra bits on a base of 3, and distance codes
// 30 and 31 reach 32769 and 49153 with 14 extra bits. zlib does not read it in Debian's
// build (its contributed inflate9 is left out), so the archiver has its own decoder.

#include <memory>

#include "archiver/codecs/decoder.h"

namespace tolvane::archiver::codecs {

std::unique_ptr<Decoder> MakeDeflate64Decoder();

}  // namespace tolvane::archiver::codecs
