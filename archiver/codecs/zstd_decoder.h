#pragma once
// Method 93: Zstandard, by libzstd's streaming decoder.

#include <memory>

#include "archiver/codecs/decoder.h"

namespace tolvane::archiver::codecs {

std::unique_ptr<Decoder> MakeZstdDecoder();

}  // namespace tolvane::archiver::codecs
