#pragma once
// Failures inside the core, as data: what went wrong (a kind) and what it is about (its
// arguments). Nothing here words them: failure_text.cpp does, in one place, so this header
// and every parser that throws stays free of the platform. Where an UnpackError is caught
// decides its reach: the extraction loop catches it per entry, Unpack per input.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane::archiver {

// One kind per sentence. The arguments a kind uses are named beside it; the others stay 0.
enum class FailureKind {
    // An entry's data, whichever method decodes it.
    Damaged,                   // the compressed data breaks its method's rules
    EndsEarly,                 // the compressed data stops before its stream ends
    CutShort,                  // the archive holds fewer bytes than the entry's compressed size
    StoredSizesDiffer,         // a stored entry whose two sizes disagree
    PastDeclaredSize,          // decodes to more than its declared size (a zip bomb, or damage)
    ShorterThanDeclared,       // decodes to less than its declared size
    CrcMismatch,
    CrcMismatchDecrypted,      // a decrypted entry's CRC differs (damage, or a wrong password past the check byte)
    EncryptedDataDamaged,      // AES-CBC data not in whole blocks, or its padding wrong (PKWARE's strong encryption)
    NoMemoryToDecode,          // the decoder could not get its memory
    DecoderWontStart,          // a library's decoder refused to start
    DecoderMemoryLimit,        // a library refused the entry: it needs more than kDecoderMemoryLimit
    DecoderMemoryAsked,        // number: the bytes the entry's header asks for, past kDecoderMemoryLimit
    CodecSettings,             // the entry's header is damaged or asks for settings the method does not allow
    DecoderFailed,             // number: the CodecLibrary; code: its status (one that should not happen)
    UnsupportedMethod,         // number: the method

    // Encryption.
    EncryptionHeaderCutShort,  // fewer bytes than the salt and check value, or the 12-byte header
    NoAuthenticationCode,      // an AES entry too short to hold its authentication code
    AuthenticationFailed,      // AES: the HMAC differs (damage, or a wrong password past the check value)
    WrongPassword,                     // the check value or check byte says no
    AesKeyLength,              // a key of a length AES does not take
    AesStreamShort,            // CNG gave less key stream than asked
    UnknownAesStrength,        // the AES extra field names no key length we know
    NoPasswordSource,          // encrypted, and nowhere to get a password
    NoPasswordOpens,           // encrypted, and no password given opened it
    SkippedAtPrompt,           // the user skipped the archive at the password prompt
    CancelledAtPrompt,         // the entry's prompt was cancelled
    UnknownEncryption,         // an encryption the archiver does not read (PKWARE's strong encryption)
    AesFieldMissing,           // method 99 without the AES extra field
    StrongForCertificates,     // PKWARE's strong encryption for certificate holders
    StrongWithoutAes,          // PKWARE's strong encryption with 3DES, RC2, RC4 or another cipher
    StrongHeaderDamaged,       // the decryption header before a strongly encrypted entry's data
    StrongHeaderCertificates,  // that header asks for certificates
    StrongHeaderNotAes,        // that header names a cipher other than AES
    AesPartBlock,              // AES-CBC asked to decrypt less than a whole block
    AesDecryptShort,           // CNG gave back less than it was given to decrypt
    PromptCancelled,           // the whole archive: cancelled at the password prompt
    // CNG calls; code: the NTSTATUS.
    CngOpenAes,
    CngChainingMode,
    CngAesKey,
    CngAesEncrypt,
    CngAesDecrypt,
    CngOpenSha1,
    CngOpenHmac,
    CngStartHash,
    CngHash,
    CngDeriveKey,

    // The zip directory.
    RecordCutShort,            // a record of the directory runs past its end
    ArchiveEndUnreadable,
    NotZip,                    // no end record
    DirectoryEncrypted,        // PKWARE's central directory encryption
    DirectoryCompressed,       // a compressed central directory
    EndRecordUnreadable,
    Zip64EndMissing,
    Zip64SizesMissing,         // a field says 0xFFFFFFFF but the zip64 extra field lacks it
    DirectoryMisplaced,        // no directory where the end record says, by offset or by size
    DirectoryTooLarge,
    DirectoryUnreadable,
    EntryOffsetWrong,          // an offset that overflows once leading junk is added
    LocalHeaderMissing,        // name: the entry
    DataOutsideArchive,        // name: the entry
    EntriesOverlap,
    // Damage that does not stop the directory being read, reported beside its entries.
    TrailingDirectoryBytes,    // number: the bytes after the readable headers; other: the headers read
    DirectorySizeDiffers,      // number: the size declared; other: the size found
    CountOnThisDiskDiffers,    // number: the count declared; other: the headers found
    TotalCountDiffers,         // the same, of the end record's other field
    Zip64CountOnThisDiskDiffers,
    Zip64TotalCountDiffers,

    // Extraction.
    SymbolicLink,              // an entry that is a symbolic link
    EntryNameRefused,          // number: the NameProblem of a zip entry's name
    BlockNameRefused,          // number: the NameProblem of a uuencoded block's name
    NotEnoughSpace,            // number: the bytes needed; other: the bytes free
    SamePathExtracted,         // name: the entry extracted to the same path before
    FolderOfThatName,
    FileOfThatName,
    PathLeavesTarget,
    FileWhereFolder,           // name: the folder
    FolderIsLink,              // name: the folder
    UuCutShort,                // a uuencoded block without its end line
    UuBadLine,                 // name: the start of the line; number: its line number
    NeitherZipNorUu,           // the input as a whole

    // Attachments of saved messages: files put together from parts, kept whole or marked.
    KeptCrcError,              // name: the name it was kept under
    KeptSizeError,             // name: the name it was kept under
    KeptMissingParts,          // name: the name it was kept under; values: the missing bytes' ranges, begin and
                               // end (from 0, end not included), pairs in order
    PartNumbersMissing,        // number: the count of parts; values: the numbers missing
    PartFailedCrc,             // number: the part's number (0 when it gives none); other: the message it came in
    PartWrongSize,             // number, other: as PartFailedCrc
    PartCutShort,              // number, other: as PartFailedCrc
    PartCopiesDiffer,          // number, other: as PartFailedCrc; values: the message of the copy kept, if known
    PartRepeated,              // number, other: the copy left out
    PartBeyondTotal,           // number: the part's; other: the count of parts
    PartsCameFrom,             // values: each part present as its number and the message it came in, pairs
    FileCrcDiffers,            // the whole file's CRC is not the one its parts give
    PostWithoutName,           // a post's parts came, but not the part that names it
    PartialTooDeep,            // message/partial messages inside joined ones past the limit
    TooManyFilesAtOnce,
    TooManyPartsAtOnce,        // number: the most there may be
    DeclaredPastFreeSpace,     // number: the bytes the files being placed declare, with it; other: the bytes free        // number: the limit of files put together at once
    YencHeaderUnreadable,      // name: the start of the line
    YencPartLineMissing,       // number: the part: no =ypart line after its =ybegin
    BinHexDamaged,             // its data ended before its forks, or its header's CRC failed
    BinHexDataCrc,             // name: the name it was kept under; the data fork's CRC failed
    BinHexResourceLeftOut,     // number: the resource fork's length
    Base64Damaged,             // number: the characters outside the alphabet
    QuotedPrintableDamaged,    // number: the escapes that are not
    MessageDamaged,            // number: a mime::Defect; the message's header or structure, still read
    PartsTooDeep,              // MIME parts nested past the limit: read as text

    // Win32 calls; code: what GetLastError gave.
    OpenInput,
    InputSize,
    ReadInput,
    CreateOutputFile,
    WriteOutputFile,
    ReadOutputFile,            // a file being put together from parts, read back
    SetOutputTime,
    PutFileInPlace,
    FullPath,
    CreateFolder,              // name: the folder
    FreeSpace,

    // Not an UnpackError: running out of memory, and any other exception (a failure of a
    // library or of our own logic), so nothing fails silently.
    NoMemory,
    Unexpected,                // name: what the std::exception said
    UnknownException,          // not even a std::exception
};

struct Failure {
    FailureKind kind = FailureKind::Unexpected;
    std::wstring name = {};  // what it is about: an entry, a folder, the start of a line
    uint64_t number = 0;     // a size, a count, a line number, a method, a library
    uint64_t other = 0;      // what number is set against: the bytes free, the headers found
    int64_t code = 0;        // a system error code, an NTSTATUS or a library's status
    std::vector<uint64_t> values = {};  // a list the kind names: byte ranges, parts and their messages

    bool operator==(const Failure&) const = default;
};

class UnpackError : public std::runtime_error {
public:
    explicit UnpackError(Failure failure) : std::runtime_error("unpack error"), failure_(std::move(failure)) {}
    explicit UnpackError(FailureKind kind) : UnpackError(Failure{.kind = kind}) {}

    const Failure& failure() const { return failure_; }
    FailureKind kind() const { return failure_.kind; }

private:
    Failure failure_;
};

// A Win32 call failed: kind says which, code is what GetLastError gave (taken at once).
inline UnpackError SystemFailure(FailureKind kind, uint32_t code, std::wstring name = {}) {
    return UnpackError({.kind = kind, .name = std::move(name), .code = code});
}

}  // namespace tolvane::archiver
