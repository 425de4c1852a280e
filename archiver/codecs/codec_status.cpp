/*
 * Sorts liblzma and zstd status codes into a small shared set of meanings, then turns each meaning
 * into the UnpackError to throw. CodecFailure is the way in for library codes. The other functions
 * build failures that need no status code, and CodecFailure reuses two of them so that the same
 * fault reads the same by either route.
 */
#include "archiver/codecs/codec_status.h"

#include <lzma.h>
#include <zstd.h>
#include <zstd_errors.h>

namespace tolvane::archiver::codecs {
namespace {

enum class Meaning { Damaged, NoMemory, TooMuchMemory, BadSettings, Bug };

Meaning LzmaMeaning(int code) {
    switch (code) {
    case LZMA_DATA_ERROR:
    case LZMA_FORMAT_ERROR: return Meaning::Damaged;
    case LZMA_MEM_ERROR: return Meaning::NoMemory;
    case LZMA_MEMLIMIT_ERROR: return Meaning::TooMuchMemory;
    case LZMA_OPTIONS_ERROR: return Meaning::BadSettings;
    // LZMA_OK and LZMA_STREAM_END land here as well, so the caller has to sort out success before
    // asking for a failure.
    default: return Meaning::Bug;
    }
}

// Expects the value ZSTD_getErrorCode gives, not the raw size_t result of a zstd call, which would
// match no case here.
Meaning ZstdMeaning(int code) {
    switch (code) {
    case ZSTD_error_memory_allocation: return Meaning::NoMemory;
    case ZSTD_error_frameParameter_windowTooLarge: return Meaning::TooMuchMemory;
    case ZSTD_error_version_unsupported:
    case ZSTD_error_frameParameter_unsupported:
    case ZSTD_error_dictionary_wrong: return Meaning::BadSettings;
    case ZSTD_error_checksum_wrong:
    case ZSTD_error_GENERIC:
    case ZSTD_error_prefix_unknown:
    case ZSTD_error_corruption_detected:
    case ZSTD_error_literals_headerWrong:
    case ZSTD_error_tableLog_tooLarge:
    case ZSTD_error_maxSymbolValue_tooLarge:
    case ZSTD_error_maxSymbolValue_tooSmall:
    case ZSTD_error_srcSize_wrong: return Meaning::Damaged;
    default: return Meaning::Bug;
    }
}

}  // namespace

UnpackError CodecFailure(CodecLibrary library, int code) {
    Meaning meaning = Meaning::Damaged;  // the PPMd decoder's only status is "damaged"
    switch (library) {
    case CodecLibrary::Lzma: meaning = LzmaMeaning(code); break;
    case CodecLibrary::Zstd: meaning = ZstdMeaning(code); break;
    case CodecLibrary::Ppmd: break;
    }
    switch (meaning) {
    case Meaning::Damaged: return UnpackError(FailureKind::Damaged);
    case Meaning::NoMemory: return CodecNoMemory();
    case Meaning::TooMuchMemory: return UnpackError(FailureKind::DecoderMemoryLimit);
    case Meaning::BadSettings: return CodecBadSettings();
    case Meaning::Bug: break;
    }
    // Only Meaning::Bug gets here. The failure carries the library's enum value (0 for Lzma, 1 for
    // Zstd) beside the raw code, so reordering CodecLibrary changes what is reported.
    return UnpackError({.kind = FailureKind::DecoderFailed, .number = static_cast<uint64_t>(library), .code = code});
}

UnpackError CodecNoMemory() { return UnpackError(FailureKind::NoMemoryToDecode); }

UnpackError CodecEndsEarly() { return UnpackError(FailureKind::EndsEarly); }

UnpackError CodecBadSettings() { return UnpackError(FailureKind::CodecSettings); }

UnpackError CodecMemoryRefused(uint64_t bytes) {
    return UnpackError({.kind = FailureKind::DecoderMemoryAsked, .number = bytes});
}

}  // namespace tolvane::archiver::codecs
