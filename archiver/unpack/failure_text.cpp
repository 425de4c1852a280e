/*
 * Turns failures into the English words a user reads. Some functions map a fault code to a fixed
 * phrase, one adds the system's text for an NTSTATUS code, and FailureText words whatever
 * exception is being handled. Many phrases start with "it", "its" or a verb, because they are
 * meant to follow the name of an entry. Nothing is kept between calls, and the error-building
 * functions return their error for the caller to throw.
 */
#include "archiver/unpack/failure_text.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <new>

#include "common/utf8.h"

namespace tolvane::unpack {
namespace {

UnpackError DataFaultWords(DataFault fault) {
    switch (fault) {
    case DataFault::Damaged: return UnpackError(L"its compressed data is damaged");
    case DataFault::EndsEarly: return UnpackError(L"its compressed data ends early");
    case DataFault::CutShort: return UnpackError(L"its data is cut short");
    case DataFault::StoredSizesDiffer: return UnpackError(L"its stored and declared sizes differ");
    case DataFault::PastDeclaredSize: return UnpackError(L"it inflates past its declared size; not extracted");
    case DataFault::ShorterThanDeclared: return UnpackError(L"it is shorter than its declared size");
    // Blames the data alone, as no password was involved; the decrypted variant below must leave
    // both causes open.
    case DataFault::CrcMismatch: return UnpackError(L"its CRC does not match: the data is damaged; not extracted");
    case DataFault::NoMemoryToDecode: return UnpackError(L"not enough memory to decompress it");
    case DataFault::DecoderWontStart: return UnpackError(L"cannot start the decompressor");
    case DataFault::EncryptionHeaderCutShort: return UnpackError(L"its encryption header is cut short");
    case DataFault::NoAuthenticationCode: return UnpackError(L"its data is cut short (no authentication code)");
    case DataFault::AuthenticationFailed:
        return UnpackError(L"it fails its AES authentication check: the data is damaged or the password wrong; "
                           L"not extracted");
    case DataFault::CrcMismatchDecrypted:
        return UnpackError(L"its CRC does not match: the password is wrong or the data damaged; not extracted");
    case DataFault::EncryptedDataDamaged:
        return UnpackError(L"its encrypted data is damaged or cut short (its padding is wrong); not extracted");
    }
    // Reached only by a value that matches no case above. A new enumerator without its own case
    // would get this vague text.
    return UnpackError(L"its data cannot be read");
}

}  // namespace

// Keeps the fault code beside its words, so code that catches the error can tell faults apart
// without comparing text.
DataFaultError DataError(DataFault fault) { return DataFaultError(fault, DataFaultWords(fault).text()); }

std::wstring UnsupportedMethodText(uint16_t method) {
    return L"uses compression method " + std::to_wstring(method) + L", which is not supported; not extracted";
}

// Each phrase continues a sentence begun by the entry's name, as in "a.txt is encrypted; not
// extracted".
std::wstring LockedText(Locked why) {
    switch (why) {
    case Locked::NoPasswordSource: return L"is encrypted; not extracted";
    case Locked::NoneOpens: return L"is encrypted, and no password given opens it; not extracted";
    case Locked::Skipped: return L"is encrypted; skipped at the password prompt";
    case Locked::Cancelled: return L"is encrypted; the password prompt was cancelled";
    case Locked::UnknownEncryption: return L"uses an encryption that is not supported; not extracted";
    case Locked::AesWithoutItsField: return L"is AES-encrypted but lacks its AES extra field; not extracted";
    case Locked::StrongForCertificates:
        return L"is encrypted for certificate holders (PKWARE's strong encryption), which is not supported; "
               L"not extracted";
    case Locked::StrongWithoutAes:
        return L"uses PKWARE's strong encryption with a cipher other than AES (3DES, RC2, RC4 or another), which is "
               L"not supported; not extracted";
    }
    return L"is encrypted; not extracted";
}

// Covers the whole run, unlike Locked::Cancelled, which words the same event for one entry.
UnpackError PromptCancelled() { return UnpackError(L"cancelled at the password prompt; nothing extracted"); }

// ntdll's message table holds the texts of NTSTATUS codes; FormatMessage finds them only
// when told to look there. Wine's ntdll has no such table, hence the number as well.
UnpackError CngFailure(const std::wstring& what, long status) {
    // GetModuleHandleW adds no reference to the module, so there is nothing to release.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    wchar_t* buffer = nullptr;
    // FormatMessageW allocates the buffer itself, so it gets the pointer's address, and LocalFree
    // must release it. Inserts are ignored because no arguments are passed for a %1 in the text.
    const DWORD length =
        ntdll ? ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 ntdll, static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr)
              : 0;
    // A length of 0 means there is no text and buffer may still be null, so it is not read. The
    // text is copied before the buffer is freed.
    std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    wchar_t code[16];
    // The cast prints a negative status as its usual hex code: -1073741816 becomes 0xC0000008.
    // That is 10 characters and a terminator, within the 16.
    std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(status));
    // Gives "what: text (0x...)", or "what: status 0x..." when no text was found.
    return UnpackError(what + L": " + (text.empty() ? L"status " + std::wstring(code) : text + L" (" + code + L")"));
}

std::wstring FailureText() {
    try {
        // Rethrows the current exception so the handlers below can sort it by type. With none
        // being handled, this would end the program through std::terminate.
        throw;
    } catch (const UnpackError& error) {
        return error.text();
    } catch (const std::bad_alloc&) {
        // Must come before std::exception, its base class, which would otherwise catch it and call
        // it unexpected.
        return L"not enough memory";
    } catch (const std::exception& error) {
        return L"unexpected failure (" + Wide(error.what()) + L")";
    } catch (...) {
        return L"unexpected failure";
    }
}

}  // namespace tolvane::unpack
