#pragma once
// Method 98: PPMd variant I revision 1 (the LZMA SDK's Ppmd8), after zip's 2-byte header of order, memory size and
// restore method.

#include <memory>

#include "archiver/codecs/decoder.h"

namespace tolvane::archiver::codecs {

std::unique_ptr<Decoder> MakePpmdDecoder();

}  // namespace tolvane::archiver::codecs
