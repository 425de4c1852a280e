#pragma once
// Method 95: xz, by liblzma's stream decoder.

#include <memory>

#include "archiver/codecs/decoder.h"

namespace tolvane::unpack {

std::unique_ptr<Decoder> MakeXzDecoder();

}  // namespace tolvane::unpack
