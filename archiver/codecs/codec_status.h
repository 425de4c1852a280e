#pragma once
// The compression libraries' status codes, and the library-backed decoders' refusals,
// turned into failures: the decoders throw what these give and word nothing themselves
// (failure_text.cpp does).

#include <cstdint>

#include "archiver/base/unpack_error.h"

namespace tolvane::archiver::codecs {

enum class CodecLibrary { Lzma, Zstd, Ppmd };

// The most memory one decoder may set aside for the window or model an entry's header
// asks for. 64-bit: 1.5 GiB, the largest LZMA dictionary 7-Zip writes, so every archive it
// makes is read; more is a damaged or hostile header. 32-bit: 256 MiB, the largest PPMd
// model zip can describe and eight times 7-Zip's largest LZMA default; a 2 GiB address
// space shared by several decoding threads, the program and its libraries seldom holds
// more than a few such blocks.
constexpr uint64_t kDecoderMemoryLimit = sizeof(void*) >= 8 ? uint64_t{1536} << 20 : uint64_t{256} << 20;

// The failure a library's status code stands for (a code that means success is a bug).
UnpackError CodecFailure(CodecLibrary library, int code);

// The decoder could not get the memory its entry asks for.
UnpackError CodecNoMemory();

// The compressed data stops before its stream ends.
UnpackError CodecEndsEarly();

// The entry's header is damaged or asks for settings its method does not allow.
UnpackError CodecBadSettings();

// The entry asks for more memory than kDecoderMemoryLimit; bytes is what it asks for.
UnpackError CodecMemoryRefused(uint64_t bytes);

}  // namespace tolvane::archiver::codecs
