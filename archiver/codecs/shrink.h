#pragma once
// Method 1: shrink, PKZIP 1's dynamic LZW: codes of 9 to 13 bits, the code size raised
// and the table partly cleared by escape codes in the stream.

#include <memory>

#include "archiver/codecs/decoder.h"

namespace tolvane::archiver::codecs {

std::unique_ptr<Decoder> MakeShrinkDecoder();

}  // namespace tolvane::archiver::codecs
