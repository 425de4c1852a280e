#pragma once
// Method 0: the bytes as they are.

#include <memory>

#include "archiver/codecs/decoder.h"

namespace tolvane::archiver::codecs {

std::unique_ptr<Decoder> MakeStoredDecoder();

}  // namespace tolvane::archiver::codecs
