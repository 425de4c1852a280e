#include "archiver/zip/entry_unlock.h"

#include "archiver/crypto/strong_header.h"
#include "archiver/crypto/zip_crypto.h"
#include "archiver/zip/entry_bytes.h"
#include "archiver/password/password_source.h"
#include "archiver/unpack/worker_pool.h"

namespace tolvane::unpack {
namespace {

constexpr uint16_t kAesMethod = 99;

// The key of the encoding of password whose check passes, if any, other than ruledOut.
std::optional<EntryKey> OpeningKey(const InputFile& input, const ZipEntry& entry, const EntryCipher& cipher,
                                   const std::wstring& password, const std::string* ruledOut, KeysAhead* ahead) {
    for (std::string& encoded : PasswordEncodings(password)) {
        if (ruledOut && encoded == *ruledOut) continue;
        if (ahead) {
            if (std::optional<std::optional<EntryKey>> checked = ahead->Take(entry, encoded)) {
                if (*checked) return std::move(**checked);
                continue;
            }
        }
        EntryBytes bytes(input, entry.dataOffset, entry.compressedSize);
        if (std::optional<EntryKey> key = CheckPassword(bytes, cipher, std::move(encoded))) return key;
    }
    return std::nullopt;
}

// What the 0x0017 field says is enough to refuse an entry before any password is asked
// for it; the decryption header before the data has the last word (strong_header.h).
std::variant<EntryEncryption, Locked> StrongEncryptionOf(const ZipEntry& entry) {
    if (entry.strongAlgorithm == 0) return Locked::UnknownEncryption;  // no field: 7-Zip refuses such entries too
    if (entry.strongFlags & kStrongCertificates) return Locked::StrongForCertificates;
    if (StrongAesKeySize(entry.strongAlgorithm) == 0) return Locked::StrongWithoutAes;
    EntryEncryption encryption;
    encryption.cipher.cipher = Cipher::StrongAes;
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

std::variant<EntryEncryption, Locked> EncryptionOf(const ZipEntry& entry) {
    if (entry.flags & kStrongEncryptionFlag) return StrongEncryptionOf(entry);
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

KeysAhead::KeysAhead(const std::vector<const ZipEntry*>& entries) {
    for (const ZipEntry* entry : entries) {
        if (!entry->IsEncrypted()) continue;
        const std::variant<EntryEncryption, Locked> found = EncryptionOf(*entry);
        const EntryEncryption* encryption = std::get_if<EntryEncryption>(&found);
        if (!encryption || encryption->cipher.cipher != Cipher::Aes) continue;
        index_.emplace(entry, entries_.size());
        entries_.push_back({entry, encryption->cipher});
    }
    checkedFrom_ = entries_.size();
}

void KeysAhead::CheckAfter(const InputFile& input, const ZipEntry& opened, const std::string& password) {
    const auto found = index_.find(&opened);
    if (found == index_.end() || found->second + 1 >= checkedFrom_) return;
    const size_t first = found->second + 1;
    ForEachInParallel(checkedFrom_ - first, [&](size_t i, Workspace&) {
        Ahead& ahead = entries_[first + i];
        ahead.password = password;
        try {
            EntryBytes bytes(input, ahead.entry->dataOffset, ahead.entry->compressedSize);
            ahead.key = CheckPassword(bytes, ahead.cipher, password);
            ahead.held = true;
        } catch (const std::exception&) {
        }
    });
    checkedFrom_ = first;
}

std::optional<std::optional<EntryKey>> KeysAhead::Take(const ZipEntry& entry, const std::string& password) {
    const auto found = index_.find(&entry);
    if (found == index_.end()) return std::nullopt;
    Ahead& ahead = entries_[found->second];
    if (!ahead.held || ahead.password != password) return std::nullopt;
    ahead.held = false;  // a later turn (a doubted password's) checks afresh
    return std::move(ahead.key);
}

std::variant<EntryKey, Locked> Unlock(const InputFile& input, const ZipEntry& entry, const EntryEncryption& encryption,
                                      PasswordSource* passwords, const std::string* ruledOut, KeysAhead* ahead) {
    if (!passwords) return Locked::NoPasswordSource;
    const EntryTurn turn(*passwords);
    while (const std::optional<std::wstring> candidate = passwords->Next(entry.name)) {
        std::optional<EntryKey> opening = OpeningKey(input, entry, encryption.cipher, *candidate, ruledOut, ahead);
        passwords->Opened(opening.has_value());
        if (opening) {
            if (ahead && encryption.cipher.cipher == Cipher::Aes) ahead->CheckAfter(input, entry, opening->password);
            return std::move(*opening);
        }
    }
    return LockedBy(passwords->Stop());
}

}  // namespace tolvane::unpack
