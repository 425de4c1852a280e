#pragma once
// Method 14: LZMA, by liblzma's raw LZMA1 decoder, after zip's 4-byte LZMA header and the 5 property bytes.

#include <memory>

#include "archiver/codecs/decoder.h"

namespace tolvane::archiver::codecs {

std::unique_ptr<Decoder> MakeLzmaDecoder();

}  // namespace tolvane::archiver::codecs
