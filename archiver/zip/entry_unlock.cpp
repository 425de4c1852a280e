#include "archiver/zip/entry_unlock.h"

#include "archiver/base/password_source.h"
#include "archiver/crypto/strong_header.h"
#include "archiver/crypto/zip_crypto.h"
#include "archiver/zip/entry_bytes.h"

namespace tolvane::archiver::zip {
namespace {

constexpr uint16_t kAesMethod = 99;

// The key of the encoding of password whose check passes, if any, other than ruledOut.
std::optional<crypto::EntryKey> OpeningKey(const ByteRangeReader& input, const ZipEntry& entry,
                                           const crypto::EntryCipher& cipher, const std::wstring& password,
                                           const std::string* ruledOut, CheckedBefore* checked) {
    for (std::string& encoded : crypto::PasswordEncodings(password)) {
        if (ruledOut && encoded == *ruledOut) continue;
        if (checked) {
            if (std::optional<std::optional<crypto::EntryKey>> answer = checked->Take(entry, encoded)) {
                if (*answer) return std::move(**answer);
                continue;
            }
        }
        EntryBytes bytes(input, entry.dataOffset, entry.compressedSize);
        if (std::optional<crypto::EntryKey> key = crypto::CheckPassword(bytes, cipher, std::move(encoded))) return key;
    }
    return std::nullopt;
}

// What the 0x0017 field says is enough to refuse an entry before any password is asked
// for it; the decryption header before the data has the last word (strong_header.h).
std::variant<EntryEncryption, Locked> StrongEncryptionOf(const ZipEntry& entry) {
    if (entry.strongAlgorithm == 0) return Locked::UnknownEncryption;  // no field: 7-Zip refuses such entries too
    if (entry.strongFlags & crypto::kStrongCertificates) return Locked::StrongForCertificates;
    if (crypto::StrongAesKeySize(entry.strongAlgorithm) == 0) return Locked::StrongWithoutAes;
    EntryEncryption encryption;
    encryption.cipher.cipher = crypto::Cipher::StrongAes;
    encryption.cipher.crc = entry.crc;
    encryption.cipher.size = entry.uncompressedSize;
    encryption.method = entry.method;
    return encryption;
}

// An entry's turn in the chain of passwords, ended however Unlock leaves: a password
// opened the entry, none was left, or the entry's encryption could not be read (a header
// cut short, a CNG failure). A turn left open would make the next entry's passwords count
// as tried already.
class EntryTurn {
public:
    explicit EntryTurn(PasswordSource& passwords) : passwords_(passwords) {}
    EntryTurn(const EntryTurn&) = delete;
    EntryTurn& operator=(const EntryTurn&) = delete;
    ~EntryTurn() { passwords_.EndEntry(); }

private:
    PasswordSource& passwords_;
};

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
    case Locked::StrongForCertificates: return FailureKind::StrongForCertificates;
    case Locked::StrongWithoutAes: return FailureKind::StrongWithoutAes;
    }
    return FailureKind::NoPasswordSource;
}

std::variant<EntryEncryption, Locked> EncryptionOf(const ZipEntry& entry) {
    if (entry.flags & crypto::kStrongEncryptionFlag) return StrongEncryptionOf(entry);
    EntryEncryption encryption;
    if (entry.method != kAesMethod) {
        encryption.cipher = {crypto::Cipher::ZipCrypto,
                             crypto::ZipCryptoCheckByte(entry.flags, entry.crc, entry.dosTime), 0};
        encryption.method = entry.method;
        return encryption;
    }
    if (entry.aesVersion == 0) return Locked::AesWithoutItsField;
    if (entry.aesStrength < 1 || entry.aesStrength > 3) return Locked::UnknownEncryption;
    encryption.cipher = {crypto::Cipher::Aes, 0, entry.aesStrength};
    encryption.method = entry.aesMethod;
    encryption.crcChecked = entry.aesVersion == 1;
    return encryption;
}

std::variant<crypto::EntryKey, Locked> Unlock(const ByteRangeReader& input, const ZipEntry& entry,
                                      const EntryEncryption& encryption, PasswordSource* passwords,
                                      const std::string* ruledOut, CheckedBefore* checked) {
    if (!passwords) return Locked::NoPasswordSource;
    const EntryTurn turn(*passwords);
    while (const std::optional<std::wstring> candidate = passwords->Next(entry.name)) {
        std::optional<crypto::EntryKey> opening =
            OpeningKey(input, entry, encryption.cipher, *candidate, ruledOut, checked);
        passwords->Opened(opening.has_value());
        if (opening) return std::move(*opening);
    }
    return LockedBy(passwords->Stop());
}

}  // namespace tolvane::archiver::zip
