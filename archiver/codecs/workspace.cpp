/*
 * Fills a workspace's empty buffer and decoder slots on demand, then reuses them.
 */
#include "archiver/codecs/workspace.h"

namespace tolvane::archiver::codecs {

std::span<uint8_t> Workspace::Buffer(std::unique_ptr<uint8_t[]>& buffer) const {
    if (!buffer) buffer.reset(new uint8_t[bufferSize_]);
    return {buffer.get(), bufferSize_};
}

Decoder& Workspace::DecoderFor(const Method& method) {
    // If make throws, the slot stays null and the next call retries.
    std::unique_ptr<Decoder>& decoder = decoders_[method.number];
    if (!decoder) decoder = method.make();
    return *decoder;
}

}  // namespace tolvane::archiver::codecs
