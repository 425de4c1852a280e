#pragma once
// Method 93: Zstandard, by libzstd's streaming decoder.

#include <memory>

#include "archiver/codecs/decoder.h"

namespace tolvane::unpack {

std::unique_ptr<Decoder> MakeZstdDecoder();

}  // namespace tolvane::unpack
