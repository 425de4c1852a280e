/*
 * Looks up zip compression methods by number in one constant table that holds each method's name,
 * decoder factory and flag bits. Both public lookups share the same row search and differ only
 * over a row without a factory: FindMethod hides it, MethodName still names it. The table is never
 * written, so threads can look up at once without a lock.
 */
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

namespace tolvane::archiver::codecs {
namespace {

// One row per method the zip format numbers, sorted by number; those the archiver does not
// read have no decoder, and their name is for the refusal.
constexpr std::array kMethods = {
    Method{0, L"stored", MakeStoredDecoder},
    Method{1, L"shrink", MakeShrinkDecoder},
    Method{2, L"reduce 1", nullptr},
    Method{3, L"reduce 2", nullptr},
    Method{4, L"reduce 3", nullptr},
    Method{5, L"reduce 4", nullptr},
    Method{6, L"implode", MakeImplodeDecoder, {.largeWindow = 0x0002, .literalTree = 0x0004}},
    Method{7, L"tokenize", nullptr},
    Method{8, L"deflate", MakeDeflateDecoder},
    Method{9, L"deflate64", MakeDeflate64Decoder},
    Method{10, L"PKWARE DCL implode", nullptr},
    Method{12, L"bzip2", MakeBzip2Decoder},
    Method{14, L"LZMA", MakeLzmaDecoder, {.endMark = 0x0002}},
    Method{16, L"IBM z/OS CMPSC", nullptr},
    Method{18, L"IBM TERSE", nullptr},
    Method{19, L"IBM LZ77", nullptr},
    Method{20, L"Zstandard (old number)", nullptr},
    Method{93, L"Zstandard", MakeZstdDecoder},
    Method{94, L"MP3", nullptr},
    Method{95, L"xz", MakeXzDecoder},
    Method{96, L"JPEG", nullptr},
    Method{97, L"WavPack", nullptr},
    Method{98, L"PPMd", MakePpmdDecoder},
    Method{99, L"AES encryption", nullptr},
};

// The numbers have gaps, so a row's index is not its number: 12 sits at index 11. The pointer
// stays valid for the whole run.
const Method* RowOf(uint16_t number) {
    for (const Method& method : kMethods)
        if (method.number == number) return &method;
    return nullptr;
}

}  // namespace

const Method* FindMethod(uint16_t number) {
    const Method* method = RowOf(number);
    // Number 2 has a row but no factory, so it gives nullptr just as 11 does, which has no row.
    // Workspace::DecoderFor relies on this when it calls make unchecked.
    return method && method->make ? method : nullptr;
}

std::wstring_view MethodName(uint16_t number) {
    const Method* method = RowOf(number);
    return method ? method->name : std::wstring_view();
}

}  // namespace tolvane::archiver::codecs
