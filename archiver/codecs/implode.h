#pragma once
// Method 6: implode, PKZIP 1's LZ77 with Shannon-Fano coded lengths and distances: a 4 or
// 8 KiB window and two or three code trees (the third codes the literals), as the entry's
// flag bits 1 and 2 say (methods.cpp).

#include <memory>

#include "archiver/codecs/decoder.h"

namespace tolvane::archiver::codecs {

std::unique_ptr<Decoder> MakeImplodeDecoder();

}  // namespace tolvane::archiver::codecs
