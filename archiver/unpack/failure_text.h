#pragma once
// Every failure's wording, in one place. Code that fails throws UnpackError (unpack_error.h);
// code that catches, whatever its reach (an entry, a block, the input, the program), asks
// FailureText for the words, so an exception reads the same wherever it is caught and every
// scope catches the same kinds.

#include <cstdint>
#include <string>

#include "archiver/unpack/unpack_error.h"

namespace tolvane::unpack {

// What can be wrong with an entry's data, whichever method decodes it.
enum class DataFault {
    Damaged,              // the compressed data breaks its method's rules
    EndsEarly,            // the compressed data stops before its stream ends
    CutShort,             // the archive holds fewer bytes than the entry's compressed size
    StoredSizesDiffer,    // a stored entry whose two sizes disagree
    PastDeclaredSize,     // decodes to more than its declared size (a zip bomb, or damage)
    ShorterThanDeclared,  // decodes to less than its declared size
    CrcMismatch,
    NoMemoryToDecode,     // the decoder could not get its memory
    DecoderWontStart,     // a library's decoder refused to start
    EncryptionHeaderCutShort,  // fewer bytes than the salt and check value, or the 12-byte header
    NoAuthenticationCode,      // an AES entry too short to hold its authentication code
    AuthenticationFailed,      // AES: the HMAC differs (damage, or a wrong password past the check value)
    CrcMismatchDecrypted,      // a decrypted entry's CRC differs (damage, or a wrong password past the check byte)
    EncryptedDataDamaged,      // AES-CBC data not in whole blocks, or its padding wrong (PKWARE's strong encryption)
};

// A fault of an entry's data, as DataError makes it. The zip reader tells these apart from
// failures of the target (a full disk, a name taken): after decryption, data that fails
// may mean a wrong password that passed the check byte.
class DataFaultError : public UnpackError {
public:
    DataFaultError(DataFault fault, std::wstring text) : UnpackError(std::move(text)), fault_(fault) {}
    DataFault fault() const { return fault_; }

private:
    DataFault fault_;
};

DataFaultError DataError(DataFault fault);

// The refusal for an entry whose method the archiver does not read.
std::wstring UnsupportedMethodText(uint16_t method);

// Why an encrypted entry stays locked: no source of passwords, none given opened it (with
// nobody to ask), the user skipped the archive or cancelled, or an encryption not read
// (PKWARE's strong encryption is read with AES and a password only).
enum class Locked {
    NoPasswordSource,
    NoneOpens,
    Skipped,
    Cancelled,
    UnknownEncryption,
    AesWithoutItsField,
    StrongForCertificates,
    StrongWithoutAes,
};
std::wstring LockedText(Locked why);
// The whole archive's refusal when the user cancelled at the password prompt.
UnpackError PromptCancelled();

// what, a colon and the text of a CNG (bcrypt.dll) status: NTSTATUS codes, not Win32 ones.
UnpackError CngFailure(const std::wstring& what, long status);

// The words for the exception being handled: call it only inside a catch block. An
// UnpackError gives its own text; running out of memory and any other exception (a
// failure of a library or of our own logic) get theirs, so nothing fails silently.
std::wstring FailureText();

// Runs work and gives the text of its failure, or an empty string when it did not fail.
template <typename Work>
std::wstring FailureOf(Work&& work) {
    try {
        work();
    } catch (...) {
        return FailureText();
    }
    return {};
}

}  // namespace tolvane::unpack
