#pragma once
// Method 95: xz, by liblzma's stream decoder.

#include <memory>

#include "archiver/codecs/decoder.h"

namespace tolvane::archiver::codecs {

std::unique_ptr<Decoder> MakeXzDecoder();

}  // namespace tolvane::archiver::codecs
