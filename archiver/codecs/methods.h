#pragma once
// The zip compression methods the archiver reads: one row per method in methods.cpp, the
// only place that knows which methods exist.

#include <cstdint>
#include <memory>
#include <string_view>

#include "archiver/codecs/decoder.h"

namespace tolvane::archiver::codecs {

// Which of an entry's general-purpose flag bits carry a decoder setting for the method.
struct MethodFlags {
    uint16_t endMark = 0;
    uint16_t largeWindow = 0;
    uint16_t literalTree = 0;
};

struct Method {
    uint16_t number;  // as the zip format numbers it
    std::wstring_view name;
    std::unique_ptr<Decoder> (*make)();  // nullptr for a method the archiver does not read
    MethodFlags flags = {};

    // The settings for an entry of this method with these general-purpose flags.
    DecoderSetup Setup(uint16_t entryFlags, uint64_t uncompressedSize) const {
        return {.uncompressedSize = uncompressedSize,
                .endMark = (entryFlags & flags.endMark) != 0,
                .largeWindow = (entryFlags & flags.largeWindow) != 0,
                .literalTree = (entryFlags & flags.literalTree) != 0};
    }
};

// The method of that number, or nullptr when the archiver does not read it.
const Method* FindMethod(uint16_t number);

// The name of the method of that number, whether the archiver reads it or not; empty for
// a number no method has.
std::wstring_view MethodName(uint16_t number);

}  // namespace tolvane::archiver::codecs
