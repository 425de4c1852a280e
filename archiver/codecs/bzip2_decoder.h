#pragma once
// Method 12: bzip2, by our own decoder (bzip2_stream.h), its blocks decoded side by side.

#include <memory>

#include "archiver/codecs/decoder.h"

namespace tolvane::archiver::codecs {

std::unique_ptr<Decoder> MakeBzip2Decoder();

}  // namespace tolvane::archiver::codecs
