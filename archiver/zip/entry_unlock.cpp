#include "archiver/zip/entry_unlock.h"

#include "archiver/crypto/zip_crypto.h"
#include "archiver/zip/entry_bytes.h"
#include "archiver/password/password_source.h"

namespace tolvane::unpack {
namespace {

constexpr uint16_t kAesMethod = 99;
constexpr uint16_t kStrongEncryptionFlag = 0x0040;

// The encoding of password whose check passes, if any.
std::optional<std::string> OpeningEncoding(const ByteRangeReader& input, const ZipEntry& entry, const EntryCipher& cipher,
                                           const std::wstring& password) {
    for (std::string& encoded : PasswordEncodings(password)) {
        EntryBytes bytes(input, entry.dataOffset, entry.compressedSize);
        try {
            MakeDecryptor(bytes, cipher, encoded);
            return std::move(encoded);
        } catch (const WrongPassword&) {
        }
    }
    return std::nullopt;
}

Locked LockedBy(PasswordStop stop) {
    switch (stop) {
    case PasswordStop::SkipArchive: return Locked::Skipped;
    case PasswordStop::Cancel: return Locked::Cancelled;
    case PasswordStop::None:
    case PasswordStop::NoneOpens: break;
    }
    return Locked::NoneOpens;
}

}  // namespace

FailureKind LockedFailure(Locked why) {
    switch (why) {
    case Locked::NoPasswordSource: return FailureKind::NoPasswordSource;
    case Locked::NoneOpens: return FailureKind::NoPasswordOpens;
    case Locked::Skipped: return FailureKind::SkippedAtPrompt;
    case Locked::Cancelled: return FailureKind::CancelledAtPrompt;
    case Locked::UnknownEncryption: return FailureKind::UnknownEncryption;
    case Locked::AesWithoutItsField: return FailureKind::AesFieldMissing;
    }
    return FailureKind::NoPasswordSource;
}

std::variant<EntryEncryption, Locked> EncryptionOf(const ZipEntry& entry) {
    if (entry.flags & kStrongEncryptionFlag) return Locked::UnknownEncryption;
    EntryEncryption encryption;
    if (entry.method != kAesMethod) {
        encryption.cipher = {Cipher::ZipCrypto, ZipCryptoCheckByte(entry.flags, entry.crc, entry.dosTime), 0};
        encryption.method = entry.method;
        return encryption;
    }
    if (entry.aesVersion == 0) return Locked::AesWithoutItsField;
    if (entry.aesStrength < 1 || entry.aesStrength > 3) return Locked::UnknownEncryption;
    encryption.cipher = {Cipher::Aes, 0, entry.aesStrength};
    encryption.method = entry.aesMethod;
    encryption.crcChecked = entry.aesVersion == 1;
    return encryption;
}

std::variant<std::string, Locked> Unlock(const ByteRangeReader& input, const ZipEntry& entry,
                                         const EntryEncryption& encryption, PasswordSource* passwords) {
    if (!passwords) return Locked::NoPasswordSource;
    while (const std::optional<std::wstring> candidate = passwords->Next(entry.name)) {
        std::optional<std::string> opening = OpeningEncoding(input, entry, encryption.cipher, *candidate);
        passwords->Opened(opening.has_value());
        if (opening) return std::move(*opening);
    }
    return LockedBy(passwords->Stop());
}

}  // namespace tolvane::unpack
