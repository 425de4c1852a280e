/*
 * Makes buffers and decoders on first request and hands the same ones out again, with a buffer's
 * old bytes still in it.
 */
#include "archiver/unpack/workspace.h"

namespace tolvane::unpack {

std::span<uint8_t> Workspace::Buffer(std::unique_ptr<uint8_t[]>& buffer) {
    if (!buffer) buffer.reset(new uint8_t[kBufferSize]);
    return {buffer.get(), kBufferSize};
}

Decoder& Workspace::DecoderFor(const Method& method) {
    std::unique_ptr<Decoder>& decoder = decoders_[method.number];
    if (!decoder) decoder = method.make();
    return *decoder;
}

}  // namespace tolvane::unpack
