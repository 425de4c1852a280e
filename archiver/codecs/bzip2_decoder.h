#pragma once
// Method 12: bzip2, by libbz2.

#include <memory>

#include "archiver/codecs/decoder.h"

namespace tolvane::unpack {

std::unique_ptr<Decoder> MakeBzip2Decoder();

}  // namespace tolvane::unpack
