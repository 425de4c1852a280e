#include "archiver/codecs/codec_status.h"

#include <lzma.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <string>

#include "archiver/unpack/failure_text.h"

namespace tolvane::unpack {
namespace {

enum class Meaning { Damaged, NoMemory, TooMuchMemory, BadSettings, Bug };

Meaning LzmaMeaning(int code) {
    switch (code) {
    case LZMA_DATA_ERROR:
    case LZMA_FORMAT_ERROR: return Meaning::Damaged;
    case LZMA_MEM_ERROR: return Meaning::NoMemory;
    case LZMA_MEMLIMIT_ERROR: return Meaning::TooMuchMemory;
    case LZMA_OPTIONS_ERROR: return Meaning::BadSettings;
    default: return Meaning::Bug;
    }
}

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

const wchar_t* LibraryName(CodecLibrary library) {
    switch (library) {
    case CodecLibrary::Lzma: return L"liblzma";
    case CodecLibrary::Zstd: return L"zstd";
    case CodecLibrary::Ppmd: return L"PPMd";
    }
    return L"?";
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
    case Meaning::Damaged: return DataError(DataFault::Damaged);
    case Meaning::NoMemory: return CodecNoMemory();
    case Meaning::TooMuchMemory:
        return UnpackError(L"it needs more memory to decompress than the archiver allows (" +
                           std::to_wstring(kDecoderMemoryLimit >> 20) + L" MiB); not extracted");
    case Meaning::BadSettings: return CodecBadSettings();
    case Meaning::Bug: break;
    }
    return UnpackError(std::wstring(L"the decompressor failed (") + LibraryName(library) + L" status " +
                       std::to_wstring(code) + L")");
}

UnpackError CodecNoMemory() { return DataError(DataFault::NoMemoryToDecode); }

UnpackError CodecEndsEarly() { return DataError(DataFault::EndsEarly); }

UnpackError CodecBadSettings() {
    return UnpackError(L"its compression settings are damaged or not of a kind the archiver reads; not extracted");
}

UnpackError CodecMemoryRefused(uint64_t bytes) {
    return UnpackError(L"it asks for " + std::to_wstring((bytes + (1 << 20) - 1) >> 20) +
                       L" MiB of memory to decompress, more than the archiver allows (" +
                       std::to_wstring(kDecoderMemoryLimit >> 20) + L" MiB); not extracted");
}

}  // namespace tolvane::unpack
