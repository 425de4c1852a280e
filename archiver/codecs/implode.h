#pragma once
// Method 6: implode, PKZIP 1's LZ77 with Shannon-Fano coded lengths and distances: a 4 or
// 8 KiB window (flag bit 1) and two or three code trees (flag bit 2; the third codes the
// literals).

#include <memory>

#include "archiver/codecs/decoder.h"

namespace tolvane::unpack {

std::unique_ptr<Decoder> MakeImplodeDecoder();

}  // namespace tolvane::unpack
