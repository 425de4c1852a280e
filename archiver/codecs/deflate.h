#pragma once
// Method 8: deflate (RFC 1951), by zlib's inflate.

#include <memory>

#include "archiver/codecs/decoder.h"

namespace tolvane::archiver::codecs {

std::unique_ptr<Decoder> MakeDeflateDecoder();

}  // namespace tolvane::archiver::codecs
