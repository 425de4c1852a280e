/*
 * Holds the wording for failures: DataError wraps a fault's sentence in an UnpackError to be
 * thrown, and FailureText turns whatever was caught back into a sentence for the report.
 */
#include "archiver/failure_text.h"

#include <exception>
#include <new>

#include "common/utf8.h"

namespace tolvane::unpack {

UnpackError DataError(DataFault fault) {
    switch (fault) {
    case DataFault::Damaged: return UnpackError(L"its compressed data is damaged");
    case DataFault::EndsEarly: return UnpackError(L"its compressed data ends early");
    case DataFault::CutShort: return UnpackError(L"its data is cut short");
    case DataFault::StoredSizesDiffer: return UnpackError(L"its stored and declared sizes differ");
    case DataFault::PastDeclaredSize: return UnpackError(L"it inflates past its declared size; not extracted");
    case DataFault::ShorterThanDeclared: return UnpackError(L"it is shorter than its declared size");
    case DataFault::CrcMismatch: return UnpackError(L"its CRC does not match: the data is damaged; not extracted");
    case DataFault::NoMemoryToDecode: return UnpackError(L"not enough memory to decompress it");
    case DataFault::DecoderWontStart: return UnpackError(L"cannot start the decompressor");
    }
    // Reached only by a value that is none of the enumerators above, since each of those returns.
    return UnpackError(L"its data cannot be read");
}

std::wstring UnsupportedMethodText(uint16_t method) {
    return L"uses compression method " + std::to_wstring(method) + L", which is not supported; not extracted";
}

// Rethrows the exception being handled to sort it by type, so call it only inside a catch block:
// with none in flight, the bare throw ends the program. bad_alloc has to precede std::exception,
// its base, to keep its own text.
std::wstring FailureText() {
    try {
        throw;
    } catch (const UnpackError& error) {
        return error.text();
    } catch (const std::bad_alloc&) {
        return L"not enough memory";
    } catch (const std::exception& error) {
        return L"unexpected failure (" + Wide(error.what()) + L")";
    } catch (...) {
        return L"unexpected failure";
    }
}

}  // namespace tolvane::unpack
