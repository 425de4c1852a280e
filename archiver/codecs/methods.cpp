#include "archiver/codecs/methods.h"

#include <array>

#include "archiver/codecs/bzip2_decoder.h"
#include "archiver/codecs/deflate.h"
#include "archiver/codecs/deflate64.h"
#include "archiver/codecs/implode.h"
#include "archiver/codecs/lzma_decoder.h"
#include "archiver/codecs/ppmd_decoder.h"
#include "archiver/codecs/shrink.h"
#include "archiver/codecs/stored.h"
#include "archiver/codecs/xz_decoder.h"
#include "archiver/codecs/zstd_decoder.h"

namespace tolvane::unpack {
namespace {

// One row per method, sorted by number.
constexpr std::array kMethods = {
    Method{0, L"stored", MakeStoredDecoder},
    Method{1, L"shrink", MakeShrinkDecoder},
    Method{6, L"implode", MakeImplodeDecoder},
    Method{8, L"deflate", MakeDeflateDecoder},
    Method{9, L"deflate64", MakeDeflate64Decoder},
    Method{12, L"bzip2", MakeBzip2Decoder},
    Method{14, L"LZMA", MakeLzmaDecoder},
    Method{93, L"Zstandard", MakeZstdDecoder},
    Method{95, L"xz", MakeXzDecoder},
    Method{98, L"PPMd", MakePpmdDecoder},
};

}  // namespace

const Method* FindMethod(uint16_t number) {
    for (const Method& method : kMethods)
        if (method.number == number) return &method;
    return nullptr;
}

}  // namespace tolvane::unpack
