#pragma once
// Method 0: the bytes as they are.

#include <memory>

#include "archiver/codecs/decoder.h"

namespace tolvane::unpack {

std::unique_ptr<Decoder> MakeStoredDecoder();

}  // namespace tolvane::unpack
