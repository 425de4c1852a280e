#include "archiver/codecs/methods.h"

#include <array>

#include "archiver/codecs/deflate.h"
#include "archiver/codecs/deflate64.h"
#include "archiver/codecs/stored.h"

namespace tolvane::unpack {
namespace {

// One row per method, sorted by number.
constexpr std::array kMethods = {
    Method{0, L"stored", MakeStoredDecoder},
    Method{8, L"deflate", MakeDeflateDecoder},
    Method{9, L"deflate64", MakeDeflate64Decoder},
};

}  // namespace

const Method* FindMethod(uint16_t number) {
    for (const Method& method : kMethods)
        if (method.number == number) return &method;
    return nullptr;
}

}  // namespace tolvane::unpack
