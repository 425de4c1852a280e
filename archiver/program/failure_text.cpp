#include "archiver/program/failure_text.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "archiver/codecs/codec_status.h"
#include "archiver/codecs/methods.h"
#include "archiver/mime/defects.h"
#include "archiver/mime/header.h"
#include "archiver/output/entry_name.h"
#include "common/paths.h"
#include "common/win_error.h"

namespace tolvane::archiver::program {
namespace {

std::wstring Number(uint64_t value) { return std::to_wstring(value); }

std::wstring Bytes(uint64_t value) { return Number(value) + L" bytes"; }

std::wstring MiB(uint64_t bytes) { return Number((bytes + (1 << 20) - 1) >> 20) + L" MiB"; }

const wchar_t* LibraryName(uint64_t library) {
    switch (static_cast<codecs::CodecLibrary>(library)) {
    case codecs::CodecLibrary::Lzma: return L"liblzma";
    case codecs::CodecLibrary::Zstd: return L"zstd";
    case codecs::CodecLibrary::Ppmd: return L"PPMd";
    }
    return L"?";
}

std::wstring MethodText(uint64_t number) {
    const std::wstring_view name =
        number <= UINT16_MAX ? codecs::MethodName(static_cast<uint16_t>(number)) : std::wstring_view();
    return L"uses compression method " + Number(number) + (name.empty() ? L"" : L" (" + std::wstring(name) + L")") +
           L", which is not supported; not extracted";
}

std::wstring NameProblemText(uint64_t problem) {
    switch (static_cast<output::NameProblem>(problem)) {
    case output::NameProblem::None: return L"accepted";
    case output::NameProblem::Empty: return L"the name is empty";
    case output::NameProblem::Absolute: return L"the name is an absolute path";
    case output::NameProblem::DriveLetter: return L"the name starts with a drive letter";
    case output::NameProblem::UncPath: return L"the name is a network (UNC) path";
    case output::NameProblem::ParentFolder: return L"the name climbs to a parent folder (\"..\")";
    case output::NameProblem::Colon: return L"the name holds a colon";
    case output::NameProblem::BadCharacter: return L"the name holds a character Windows does not allow";
    case output::NameProblem::ReservedDevice: return L"the name is a reserved device name";
    case output::NameProblem::TrailingDotOrBlank: return L"a part of the name ends in a dot or a blank";
    case output::NameProblem::TooLong: return L"the name is too long";
    }
    return L"the name is refused";
}

// what, a colon and the system's text for a Win32 error code.
std::wstring SystemText(const std::wstring& what, int64_t code) {
    return what + L": " + SystemErrorText(static_cast<DWORD>(code));
}

// what, a colon and the text of a CNG (bcrypt.dll) status: NTSTATUS codes, not Win32 ones.
// ntdll's message table holds their texts; FormatMessage finds them only when told to
// look there. Wine's ntdll has no such table, hence the number as well.
std::wstring CngText(const std::wstring& what, int64_t status) {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    wchar_t* buffer = nullptr;
    const DWORD length =
        ntdll ? ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 ntdll, static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr)
              : 0;
    std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    wchar_t number[16];
    std::swprintf(number, 16, L"0x%08lX", static_cast<unsigned long>(static_cast<uint32_t>(status)));
    return what + L": " + (text.empty() ? L"status " + std::wstring(number) : text + L" (" + number + L")");
}

// Byte ranges as pairs from 0, end not included, shown from 1 with the end included; the
// first few, then how many more.
std::wstring RangesText(const std::vector<uint64_t>& values) {
    constexpr size_t kShown = 8;
    std::wstring text;
    const size_t ranges = values.size() / 2;
    for (size_t i = 0; i < ranges && i < kShown; ++i) {
        if (i > 0) text += L", ";
        text += L"bytes " + Number(values[2 * i] + 1) + L" to " + Number(values[2 * i + 1]);
    }
    if (ranges > kShown) text += L" and " + Number(ranges - kShown) + L" more ranges";
    return text;
}

// Numbers in order as runs: "parts 3, 5 to 9 and 12".
std::wstring NumbersText(const wchar_t* what, const std::vector<uint64_t>& numbers) {
    std::vector<std::wstring> runs;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        runs.push_back(j == i ? Number(numbers[i]) : Number(numbers[i]) + L" to " + Number(numbers[j]));
        i = j + 1;
    }
    std::wstring text = std::wstring(what) + (numbers.size() == 1 ? L" " : L"s ");
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i > 0) text += i + 1 == runs.size() ? L" and " : L", ";
        text += runs[i];
    }
    return text;
}

// A part and the message it came in: "part 3 (in message 7)".
std::wstring PartText(const Failure& f, const MessageNames& messages) {
    const std::wstring in = L" (in " + messages.Of(f.other) + L")";
    return (f.number == 0 ? std::wstring(L"a part") : L"part " + Number(f.number)) + in;
}

// Parts and the messages they came in, as runs where both go up by one: "parts 1 to 3 in
// messages 4 to 6, part 5 in message 9"; messages named by their files, each on its own.
std::wstring CameFromText(const std::vector<uint64_t>& pairs, const MessageNames& messages) {
    constexpr size_t kShown = 12;
    std::vector<std::wstring> runs;
    const size_t count = pairs.size() / 2;
    for (size_t i = 0; i < count;) {
        size_t j = i;
        while (messages.ByNumber() && j + 1 < count && pairs[2 * (j + 1)] == pairs[2 * j] + 1 &&
               pairs[2 * (j + 1) + 1] == pairs[2 * j + 1] + 1 && pairs[2 * j] != 0)
            ++j;
        const std::wstring part = pairs[2 * i] == 0 ? std::wstring(L"a part") : L"part " + Number(pairs[2 * i]);
        if (j == i)
            runs.push_back(part + L" in " + messages.Of(pairs[2 * i + 1]));
        else
            runs.push_back(L"parts " + Number(pairs[2 * i]) + L" to " + Number(pairs[2 * j]) + L" in messages " +
                           Number(pairs[2 * i + 1]) + L" to " + Number(pairs[2 * j + 1]));
        i = j + 1;
    }
    std::wstring text;
    for (size_t i = 0; i < runs.size() && i < kShown; ++i) text += (i > 0 ? L", " : L"") + runs[i];
    if (runs.size() > kShown) text += L" and " + Number(runs.size() - kShown) + L" more";
    return text;
}

std::wstring MessageDefectText(uint64_t defect) {
    switch (static_cast<mime::Defect>(defect)) {
    case mime::Defect::FieldTooLong:
        return L"a header field is too long: its first " + Number(mime::kMaxFieldBytes / 1024) + L" KiB are read";
    case mime::Defect::TooManyFields: return L"a header has too many fields: the rest are left out";
    case mime::Defect::HeaderTooLong: return L"a header is too long: the rest of it is left out";
    case mime::Defect::MissingBoundary: return L"a multipart has no boundary: it is read as text";
    case mime::Defect::BoundaryTooLong: return L"a multipart's boundary is too long: it is read as text";
    case mime::Defect::InvalidPartial:
        return L"a message/partial part's id or number cannot be read: it is read as text";
    default: break;
    }
    return L"a message's header is damaged";
}

std::wstring CountText(const wchar_t* field, const Failure& f) {
    return L"the archive's end record gives " + Number(f.number) + L" as its count of entries (" + field +
           L"), but its directory holds " + Number(f.other) + L"; all of them are read";
}

}  // namespace

MessageNames::MessageNames(std::vector<uint32_t> partMessages, std::vector<std::wstring> files)
    : partMessages_(std::move(partMessages)) {
    if (partMessages_.size() != files.size() + 1) return;  // not the files read: numbers, then
    for (const std::wstring& file : files) files_.push_back(FileNameOf(file));
}

std::wstring MessageNames::Of(uint64_t message) const {
    const std::wstring numbered = L"message " + Number(message);
    // Past the last file: a message put together from message/partial parts.
    if (files_.empty() || message < partMessages_.front() || message >= partMessages_.back()) return numbered;
    const size_t file = static_cast<size_t>(
        std::upper_bound(partMessages_.begin(), partMessages_.end(), message) - partMessages_.begin() - 1);
    if (partMessages_[file + 1] - partMessages_[file] == 1) return files_[file];
    return L"message " + Number(message - partMessages_[file] + 1) + L" of " + files_[file];
}

std::wstring TextOf(const Failure& f, const MessageNames& messages) {
    using enum FailureKind;
    switch (f.kind) {
    case Damaged: return L"its compressed data is damaged";
    case EndsEarly: return L"its compressed data ends early";
    case CutShort: return L"its data is cut short";
    case StoredSizesDiffer: return L"its stored and declared sizes differ";
    case PastDeclaredSize: return L"it inflates past its declared size; not extracted";
    case ShorterThanDeclared: return L"it is shorter than its declared size";
    case CrcMismatch: return L"its CRC does not match: the data is damaged; not extracted";
    case CrcMismatchDecrypted:
        return L"its CRC does not match: the password is wrong or the data damaged; not extracted";
    case EncryptedDataDamaged:
        return L"its encrypted data is damaged or cut short (its padding is wrong); not extracted";
    case NoMemoryToDecode: return L"not enough memory to decompress it";
    case DecoderWontStart: return L"cannot start the decompressor";
    case DecoderMemoryLimit:
        return L"it needs more memory to decompress than the archiver allows (" + MiB(codecs::kDecoderMemoryLimit) +
               L"); not extracted";
    case DecoderMemoryAsked:
        return L"it asks for " + MiB(f.number) + L" of memory to decompress, more than the archiver allows (" +
               MiB(codecs::kDecoderMemoryLimit) + L"); not extracted";
    case CodecSettings:
        return L"its compression settings are damaged or not of a kind the archiver reads; not extracted";
    case DecoderFailed:
        return std::wstring(L"the decompressor failed (") + LibraryName(f.number) + L" status " +
               std::to_wstring(f.code) + L")";
    case UnsupportedMethod: return MethodText(f.number);

    case EncryptionHeaderCutShort: return L"its encryption header is cut short";
    case NoAuthenticationCode: return L"its data is cut short (no authentication code)";
    case AuthenticationFailed:
        return L"it fails its AES authentication check: the data is damaged or the password wrong; not extracted";
    case WrongPassword: return L"the password is wrong";
    case AesKeyLength: return L"an AES key of a wrong length";
    case AesStreamShort: return L"AES encryption gave too little";
    case UnknownAesStrength: return L"it uses an unknown AES key length";
    case NoPasswordSource: return L"is encrypted; not extracted";
    case NoPasswordOpens: return L"is encrypted, and no password given opens it; not extracted";
    case SkippedAtPrompt: return L"is encrypted; skipped at the password prompt";
    case CancelledAtPrompt: return L"is encrypted; the password prompt was cancelled";
    case UnknownEncryption: return L"uses an encryption that is not supported; not extracted";
    case AesFieldMissing: return L"is AES-encrypted but lacks its AES extra field; not extracted";
    case StrongForCertificates:
        return L"is encrypted for certificate holders (PKWARE's strong encryption), which is not supported; "
               L"not extracted";
    case StrongWithoutAes:
        return L"uses PKWARE's strong encryption with a cipher other than AES (3DES, RC2, RC4 or another), which is "
               L"not supported; not extracted";
    case StrongHeaderDamaged: return L"its encryption header is damaged";
    case StrongHeaderCertificates: return L"its encryption header asks for certificates, which are not supported";
    case StrongHeaderNotAes: return L"its encryption header names a cipher other than AES, which is not supported";
    case AesPartBlock: return L"AES decryption of a part block";
    case AesDecryptShort: return L"AES decryption gave too little";
    case PromptCancelled: return L"cancelled at the password prompt; nothing extracted";
    case CngOpenAes: return CngText(L"cannot open CNG's AES", f.code);
    case CngChainingMode: return CngText(L"cannot set AES's chaining mode", f.code);
    case CngAesKey: return CngText(L"cannot make the AES key", f.code);
    case CngAesEncrypt: return CngText(L"AES encryption failed", f.code);
    case CngAesDecrypt: return CngText(L"AES decryption failed", f.code);
    case CngOpenSha1: return CngText(L"cannot open CNG's SHA-1", f.code);
    case CngOpenHmac: return CngText(L"cannot open CNG's HMAC-SHA1", f.code);
    case CngStartHash: return CngText(L"cannot start SHA-1", f.code);
    case CngHash: return CngText(L"SHA-1 failed", f.code);
    case CngDeriveKey: return CngText(L"cannot derive the key from the password", f.code);

    case RecordCutShort: return L"the archive's directory is damaged (a record is cut short)";
    case ArchiveEndUnreadable: return L"cannot read the end of the archive";
    case NotZip: return L"this is not a zip archive, or its end is missing";
    case DirectoryEncrypted:
        return L"its directory is encrypted (PKWARE's central directory encryption), which is not supported; "
               L"nothing extracted";
    case DirectoryCompressed: return L"its directory is compressed, which is not supported; nothing extracted";
    case EndRecordUnreadable: return L"cannot read the archive's end record";
    case Zip64EndMissing: return L"the archive's zip64 end record is missing";
    case Zip64SizesMissing: return L"an entry's zip64 sizes are missing";
    case DirectoryMisplaced:
        return L"the archive's directory offset is wrong, or its size: no directory where its end record says";
    case DirectoryTooLarge: return L"the archive's directory is too large";
    case DirectoryUnreadable: return L"cannot read the archive's directory";
    case EntryOffsetWrong: return L"an entry's offset is wrong";
    case LocalHeaderMissing: return L"the local header of " + f.name + L" is missing (bad offset)";
    case DataOutsideArchive: return L"the data of " + f.name + L" runs outside the archive's data area";
    case EntriesOverlap: return L"entries of the archive overlap each other (a zip bomb?); nothing extracted";
    case TrailingDirectoryBytes:
        return L"the archive's directory is damaged: " + Number(f.number) + L" bytes after its " + Number(f.other) +
               L" readable entries are not an entry's header";
    case DirectorySizeDiffers:
        return L"the archive's end record gives the directory's size as " + Number(f.number) + L" bytes, but it is " +
               Number(f.other);
    case CountOnThisDiskDiffers: return CountText(L"entries on this disk", f);
    case TotalCountDiffers: return CountText(L"total entries", f);
    case Zip64CountOnThisDiskDiffers: return CountText(L"zip64 entries on this disk", f);
    case Zip64TotalCountDiffers: return CountText(L"zip64 total entries", f);

    case SymbolicLink: return L"is a symbolic link; not extracted";
    case EntryNameRefused: return NameProblemText(f.number) + L"; not extracted";
    case BlockNameRefused: return NameProblemText(f.number) + L"; not decoded";
    case NotEnoughSpace:
        return L"its contents need " + Bytes(f.number) + L" but the target folder's drive has only " + Bytes(f.other) +
               L" free; nothing extracted";
    case SamePathExtracted: return L"the entry " + f.name + L" was extracted to the same path; not overwritten";
    case FolderOfThatName: return L"a folder of that name exists";
    case FileOfThatName: return L"a file of that name already exists; not overwritten";
    case PathLeavesTarget: return L"the path leads outside the target folder";
    case FileWhereFolder: return L"a file stands where the folder " + f.name + L" should be";
    case FolderIsLink: return L"the folder " + f.name + L" is a link; not followed";
    case UuCutShort: return L"the uuencoded data is cut short (no end line); not decoded";
    case UuBadLine:
        return L"line " + Number(f.number) + L" cannot be decoded as uuencoding (\"" + f.name + L"\"); not decoded";
    case NeitherZipNorUu: return L"the input is neither a zip archive nor a message holding attachments";

    case KeptCrcError: return L"its CRC does not match: the data is damaged; kept as " + f.name;
    case KeptSizeError: return L"its size is not the one declared: the data is cut short or damaged; kept as " + f.name;
    case KeptMissingParts:
        return L"parts of it are missing" + (f.values.empty() ? std::wstring() : L" (" + RangesText(f.values) + L")") +
               L"; kept as " + f.name + L", with zeros where they belong";
    case PartNumbersMissing: return NumbersText(L"part", f.values) + L" of " + Number(f.number) + L" did not come";
    case PartFailedCrc: return PartText(f, messages) + L" fails its CRC";
    case PartWrongSize: return PartText(f, messages) + L" is cut short or not of its size";
    case PartCutShort: return PartText(f, messages) + L" is cut short";
    case PartCopiesDiffer:
        return L"two copies of " + PartText(f, messages) +
               (f.values.empty() ? std::wstring() : L" and in " + messages.Of(f.values[0])) +
               L" differ, and nothing tells which is right";
    case PartRepeated: return PartText(f, messages) + L" came again: the first copy is kept";
    case PartBeyondTotal:
        return L"part " + Number(f.number) + L" is past the post's " + Number(f.other) + L" parts; left out";
    case PartsCameFrom: return L"its parts came in: " + CameFromText(f.values, messages);
    case FileCrcDiffers: return L"its CRC is not the one its post gives";
    case PostWithoutName:
        return L"its parts came, but not the first, which names the file; not extracted";
    case PartialTooDeep: return L"message/partial messages nested too deep; not read";
    case DeclaredPastFreeSpace:
        return L"with the files being put together beside it, it declares " + Bytes(f.number) +
               L", more than the target folder's drive has free (" + Bytes(f.other) + L"); not extracted";
    case TooManyPartsAtOnce:
        return L"more than " + Number(f.number) + L" parts are being put together at once; the rest are left out";
    case TooManyFilesAtOnce:
        return L"more than " + Number(f.number) + L" files are being put together at once; not extracted";
    case YencHeaderUnreadable:
        return L"the yEnc header line cannot be read (\"" + f.name + L"\"); its part is not decoded";
    case YencPartLineMissing:
        return L"its yEnc part " + Number(f.number) + L" has no =ypart line saying where it belongs; not decoded";
    case BinHexDamaged:
        return f.name.empty() ? L"its BinHex data is damaged; not decoded"
                              : L"its BinHex data is cut short or its header damaged; kept as " + f.name;
    case BinHexDataCrc: return L"its BinHex data fork fails its CRC; kept as " + f.name;
    case BinHexResourceLeftOut:
        return L"its resource fork (" + Bytes(f.number) + L") is left out: only the data fork is written";
    case Base64Damaged:
        return L"its base64 data holds " + Number(f.number) + L" characters outside the alphabet, skipped";
    case QuotedPrintableDamaged:
        return L"its quoted-printable data holds " + Number(f.number) + L" escapes that are none, kept as they stand";
    case MessageDamaged: return MessageDefectText(f.number);
    case PartsTooDeep: return L"MIME parts nested deeper than " + Number(f.number) + L" levels are read as text";

    case OpenInput: return SystemText(L"cannot open the input", f.code);
    case InputSize: return SystemText(L"cannot read the input's size", f.code);
    case ReadInput: return SystemText(L"cannot read the input", f.code);
    case CreateOutputFile: return SystemText(L"cannot create a file in the target folder", f.code);
    case WriteOutputFile: return SystemText(L"cannot write the file", f.code);
    case ReadOutputFile: return SystemText(L"cannot read back the file being put together", f.code);
    case SetOutputTime: return SystemText(L"cannot set the file's time", f.code);
    case PutFileInPlace: return SystemText(L"cannot put the file in place", f.code);
    case FullPath: return SystemText(L"cannot form the full path", f.code);
    case CreateFolder: return SystemText(L"cannot create the folder " + f.name, f.code);
    case FreeSpace: return SystemText(L"cannot learn the free space of the target folder", f.code);

    case NoMemory: return L"not enough memory";
    case Unexpected: return L"unexpected failure (" + f.name + L")";
    case UnknownException: return L"unexpected failure";
    }
    return L"unexpected failure";
}

report_window::ReportedProblem Worded(const Problem& problem, const MessageNames& messages) {
    return {problem.kind, problem.entry, TextOf(problem.failure, messages)};
}

std::wstring TextOf(const CommandLineProblem& problem) {
    const bool named = !problem.first.empty();
    switch (problem.fault) {
        case CommandLineFault::UnknownSwitch:
            return named ? L"Unknown switch " + problem.first + L"." : L"An unknown switch is given.";
        case CommandLineFault::PasswordSwitchAlone:
            return L"-s takes the password right after it, with no blank: -sPASSWORD.";
        case CommandLineFault::MoreThanOneInput:
            return named ? L"More than one input given: " + problem.first + L" and " + problem.second + L"."
                         : L"More than one input given.";
        case CommandLineFault::EmptyInputName: return L"The input's name is empty.";
        case CommandLineFault::ExtractMissing: return L"Nothing to do: -e (extract) is missing.";
        case CommandLineFault::NoInput: return L"No input file given.";
    }
    return L"The command line is wrong.";
}

std::wstring ReportHeading(bool inputRefused, const std::wstring& input) {
    return (inputRefused ? L"Could not unpack " : L"Problems unpacking ") + input + L":";
}

std::wstring MoreProblemsText(size_t leftOut) { return L"... and " + Number(leftOut) + L" more"; }
std::wstring MoreAttachmentsText(size_t leftOut) { return L"and " + Number(leftOut) + L" more"; }

std::wstring ExtractedText(size_t extracted, const std::wstring& input) {
    return Number(extracted) + L" file(s) extracted from " + input + L".";
}

std::wstring ProgramFailedText(const Failure& failure) { return L"tolvane_unpack failed: " + TextOf(failure); }

}  // namespace tolvane::archiver::program
