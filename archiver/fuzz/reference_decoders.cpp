#include "archiver/fuzz/reference_decoders.h"

#include <Ppmd8.h>
#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
// The frame header's reader is in zstd's static-linking section.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

// libbz2 is built with BZ_NO_STDIO, which routes its internal assertions here; the
// program's own bzip2 decoder does not use libbz2, so nothing else defines it.
extern "C" void bz_internal_error(int) { std::abort(); }

namespace tolvane::archiver::fuzz {
namespace {

// A reference asked for more memory than this is not run: the input is left to our
// decoder's own limits and the sanitizers.
constexpr uint64_t kReferenceMemory = 64u << 20;

std::optional<size_t> Deflate(std::span<const uint8_t> data, std::span<uint8_t> out) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    const size_t produced = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END) return std::nullopt;
    return produced;
}

// The references' memory, kept from input to input: a level-9 bzip2 stream's tables are
// 3.6 MB and a PPMd model up to 16 MB, and under AddressSanitizer a fresh block that large
// is mapped and faulted in anew every time, which cost more than the decoding. A block
// freed is handed out again for the same size. Each block carries its size in front of
// what the library sees.
constexpr size_t kSizeRoom = alignof(std::max_align_t);
// Never destroyed: blocks still kept at exit are not leaks.
std::vector<std::pair<size_t, char*>>& FreedBlocks() {
    static auto* const freed = new std::vector<std::pair<size_t, char*>>;
    return *freed;
}

void* TakeBlock(size_t bytes) {
    auto& freed = FreedBlocks();
    for (auto it = freed.begin(); it != freed.end(); ++it)
        if (it->first == bytes) {
            char* block = it->second;
            freed.erase(it);
            return block + kSizeRoom;
        }
    char* block = static_cast<char*>(std::malloc(kSizeRoom + bytes));
    if (!block) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    return block + kSizeRoom;
}

void GiveBlock(void* given) {
    if (!given) return;
    char* block = static_cast<char*>(given) - kSizeRoom;
    size_t bytes;
    std::memcpy(&bytes, block, sizeof bytes);
    auto& freed = FreedBlocks();
    freed.push_back({bytes, block});
    if (freed.size() > 8) {
        std::free(freed.front().second);
        freed.erase(freed.begin());
    }
}

void* Bzip2Take(void*, int count, int size) {
    return TakeBlock(static_cast<size_t>(count) * static_cast<size_t>(size));
}
void Bzip2Give(void*, void* block) { GiveBlock(block); }

std::optional<size_t> Bzip2(std::span<const uint8_t> data, std::span<uint8_t> out) {
    bz_stream stream{};
    stream.bzalloc = Bzip2Take;
    stream.bzfree = Bzip2Give;
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(data.data()));
    stream.avail_in = static_cast<unsigned>(data.size());
    stream.next_out = reinterpret_cast<char*>(out.data());
    stream.avail_out = static_cast<unsigned>(out.size());
    // Called until it ends or stops moving (wanting more input or more room). Called at least
    // once: a stream of no bytes ends with no room at all.
    int status = BZ_OK;
    for (;;) {
        const unsigned in = stream.avail_in, room = stream.avail_out;
        status = BZ2_bzDecompress(&stream);
        if (status != BZ_OK || (stream.avail_in == in && stream.avail_out == room)) break;
    }
    const size_t produced = out.size() - stream.avail_out;
    BZ2_bzDecompressEnd(&stream);
    if (status != BZ_STREAM_END) return std::nullopt;
    return produced;
}

std::optional<size_t> RunLzma(lzma_stream& stream, std::span<const uint8_t> data, std::span<uint8_t> out) {
    stream.next_in = data.data();
    stream.avail_in = data.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    const lzma_ret status = lzma_code(&stream, LZMA_FINISH);
    const size_t produced = out.size() - stream.avail_out;
    lzma_end(&stream);
    if (status != LZMA_STREAM_END) return std::nullopt;
    return produced;
}

// Zip's LZMA header (version, properties size, five bytes of properties) made into the
// header of an .lzma file, which liblzma's own decoder for that format reads: the
// properties, then the size, unknown (all ones) when the entry promises an end mark.
std::optional<size_t> Lzma(const EntryFacts& entry, std::span<const uint8_t> data, std::span<uint8_t> out) {
    if (data.size() < 9 || data[2] != 5 || data[3] != 0) return std::nullopt;
    std::vector<uint8_t> file(data.begin() + 4, data.begin() + 9);
    const uint64_t size = (entry.flags & 0x0002) ? UINT64_MAX : entry.uncompressedSize;
    for (int i = 0; i < 8; ++i) file.push_back(static_cast<uint8_t>(size >> (8 * i)));
    file.insert(file.end(), data.begin() + 9, data.end());
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&stream, kReferenceMemory) != LZMA_OK) return std::nullopt;
    return RunLzma(stream, file, out);
}

std::optional<size_t> Xz(std::span<const uint8_t> data, std::span<uint8_t> out) {
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&stream, kReferenceMemory, LZMA_CONCATENATED) != LZMA_OK) return std::nullopt;
    return RunLzma(stream, data, out);
}

// zstd's own streaming steps, frame by frame and block by block into one contiguous output:
// the way that makes the format's checks (decoding a whole frame in one go, zstd 1.5.4 lets
// a block pass its largest size), with the content size checked here as well. Those steps
// set no window limit: a frame that asks for more than kReferenceMemory is left to our
// decoder's limits. Zip's Zstandard entry holds at least one frame; an empty one is not read.
std::optional<size_t> Zstd(std::span<const uint8_t> data, std::span<uint8_t> out) {
    if (data.empty()) return std::nullopt;
    std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    size_t at = 0, produced = 0;
    while (at < data.size()) {
        ZSTD_frameHeader header{};
        if (ZSTD_getFrameHeader(&header, data.data() + at, data.size() - at) != 0) return std::nullopt;
        if (header.frameType == ZSTD_frame && header.windowSize > kReferenceMemory) return std::nullopt;
        if (ZSTD_isError(ZSTD_decompressBegin(context.get()))) return std::nullopt;
        const size_t frameStart = produced;
        for (size_t wanted; (wanted = ZSTD_nextSrcSizeToDecompress(context.get())) != 0;) {
            if (wanted > data.size() - at) return std::nullopt;
            // An empty compressed block is not in the format (7-Zip refuses it); zstd's steps
            // would take it for an empty block.
            if (ZSTD_nextInputType(context.get()) == ZSTDnit_blockHeader && wanted == 3 &&
                (data[at] >> 1 & 3) == 2 && (data[at] | data[at + 1] << 8 | data[at + 2] << 16) >> 3 == 0)
                return std::nullopt;
            const size_t result = ZSTD_decompressContinue(context.get(), out.data() + produced, out.size() - produced,
                                                          data.data() + at, wanted);
            if (ZSTD_isError(result)) return std::nullopt;
            at += wanted;
            produced += result;
        }
        // A frame whose last block is empty ends without zstd 1.5.4 comparing its size.
        if (header.frameType == ZSTD_frame && header.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN &&
            produced - frameStart != header.frameContentSize)
            return std::nullopt;
    }
    return produced;
}

struct PpmdInput {
    IByteIn vt;
    std::span<const uint8_t> data;
    size_t at = 0;
    bool overrun = false;
};

Byte PpmdRead(IByteInPtr in) {
    auto& self = *reinterpret_cast<PpmdInput*>(const_cast<IByteIn*>(in));
    if (self.at == self.data.size()) {
        self.overrun = true;
        return 0;
    }
    return self.data[self.at++];
}

void* PpmdAllocate(ISzAllocPtr, size_t size) { return TakeBlock(size); }
void PpmdRelease(ISzAllocPtr, void* address) { GiveBlock(address); }

// Zip's PPMd: a 16-bit header (order - 1, memory in MiB - 1, restore method), the declared
// size's symbols, then the end mark and a range coder that finishes cleanly, as 7-Zip
// writes and reads it.
std::optional<size_t> Ppmd(const EntryFacts& entry, std::span<const uint8_t> data, std::span<uint8_t> out) {
    if (data.size() < 2 || entry.uncompressedSize > out.size()) return std::nullopt;
    const unsigned header = data[0] | data[1] << 8;
    const unsigned order = (header & 0xF) + 1;
    const uint32_t memory = (((header >> 4) & 0xFF) + 1) << 20;
    const unsigned restore = header >> 12;
    if (order < PPMD8_MIN_ORDER || restore >= PPMD8_RESTORE_METHOD_UNSUPPPORTED || memory > kReferenceMemory)
        return std::nullopt;
    const ISzAlloc allocator{PpmdAllocate, PpmdRelease};
    PpmdInput input{{PpmdRead}, data.subspan(2)};
    CPpmd8 model;
    Ppmd8_Construct(&model);
    if (!Ppmd8_Alloc(&model, memory, &allocator)) return std::nullopt;
    model.Stream.In = &input.vt;
    std::optional<size_t> whole;
    if (Ppmd8_Init_RangeDec(&model)) {
        Ppmd8_Init(&model, order, restore);
        size_t produced = 0;
        int symbol = 0;
        while (produced < entry.uncompressedSize && (symbol = Ppmd8_DecodeSymbol(&model)) >= 0 && !input.overrun)
            out[produced++] = static_cast<uint8_t>(symbol);
        if (produced == entry.uncompressedSize && Ppmd8_DecodeSymbol(&model) == PPMD8_SYM_END && !input.overrun &&
            Ppmd8_RangeDec_IsFinishedOK(&model))
            whole = produced;
    }
    Ppmd8_Free(&model, &allocator);
    return whole;
}

}  // namespace

std::optional<size_t> ReferenceDecode(const EntryFacts& entry, std::span<const uint8_t> data, std::span<uint8_t> out) {
    switch (entry.method) {
    case 8: return Deflate(data, out);
    case 12: return Bzip2(data, out);
    case 14: return Lzma(entry, data, out);
    case 93: return Zstd(data, out);
    case 95: return Xz(data, out);
    case 98: return Ppmd(entry, data, out);
    default: return std::nullopt;
    }
}

}  // namespace tolvane::archiver::fuzz
