#pragma once
// The zip compression methods the archiver reads: one row per method in methods.cpp, the
// only place that knows which methods exist.

#include <cstdint>
#include <memory>
#include <string_view>

#include "archiver/codecs/decoder.h"

namespace tolvane::unpack {

struct Method {
    uint16_t number;  // as the zip format numbers it
    std::wstring_view name;
    std::unique_ptr<Decoder> (*make)();
};

// The method of that number, or nullptr when the archiver does not read it.
const Method* FindMethod(uint16_t number);

}  // namespace tolvane::unpack
