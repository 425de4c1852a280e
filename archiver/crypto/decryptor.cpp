/*
 * Chooses the decryptor for an entry's cipher and tests passwords against its header. A caller
 * turns the typed password into candidate byte strings with PasswordEncodings, tries them with
 * CheckPassword, and gives the resulting key to MakeDecryptor. Both of the latter read the
 * encryption header, so the entry must be at its start for each.
 */
#include "archiver/crypto/decryptor.h"

#include <windows.h>

#include <algorithm>

#include "archiver/base/unpack_error.h"
#include "archiver/crypto/aes_source.h"
#include "archiver/crypto/strong_source.h"
#include "archiver/crypto/zip_crypto_source.h"

namespace tolvane::archiver::crypto {
namespace {

// Converts in two calls, the first to measure and the second to write. The length is passed
// explicitly, so no terminating NUL ends up in the password bytes. An empty result stands for no
// usable encoding.
std::string Encoded(const std::wstring& text, UINT codePage) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    BOOL lossy = FALSE;
    // WideCharToMultiByte refuses the lossy flag for UTF-8; a password that does not fit a
    // code page is no candidate in it.
    BOOL* const lossyFlag = codePage == CP_UTF8 ? nullptr : &lossy;
    const int length = ::WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, lossyFlag);
    if (length <= 0 || lossy) return {};
    std::string bytes(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

}  // namespace

std::optional<EntryKey> CheckPassword(ByteSource& entry, const EntryCipher& cipher, std::string password) {
    EntryKey key{std::move(password), {}};
    if (cipher.cipher == Cipher::Aes) {
        std::optional<std::vector<uint8_t>> derived = AesSource::DeriveKeys(entry, key.password, cipher.aesStrength);
        if (!derived) return std::nullopt;
        key.derived = std::move(*derived);
        return key;
    }
    // The other ciphers check the password as their decryptor starts, at little cost.
    try {
        // The decryptor is dropped at once; what counts is whether its constructor throws. Errors
        // other than WrongPassword go on to the caller, so a damaged header is not taken for a
        // wrong password.
        MakeDecryptor(entry, cipher, key);
    } catch (const WrongPassword&) {
        return std::nullopt;
    }
    return key;
}

std::unique_ptr<ByteSource> MakeDecryptor(ByteSource& entry, const EntryCipher& cipher, const EntryKey& key) {
    switch (cipher.cipher) {
    case Cipher::Aes: return std::make_unique<AesSource>(entry, key.derived, cipher.aesStrength);
    case Cipher::StrongAes: return std::make_unique<StrongSource>(entry, key.password, cipher.crc, cipher.size);
    case Cipher::ZipCrypto: break;
    }
    return std::make_unique<ZipCryptoSource>(entry, key.password, cipher.checkByte);
}

std::vector<std::string> PasswordEncodings(const std::wstring& password) {
    // The UTF-8 form goes in unconditionally, so the list has at least one entry, even for an
    // empty password.
    std::vector<std::string> encodings{Encoded(password, CP_UTF8)};
    for (const UINT codePage : {::GetACP(), ::GetOEMCP()}) {
        std::string bytes = Encoded(password, codePage);
        // A password such as "abc" has the same bytes in UTF-8 and the usual code pages, and so is
        // tried once.
        if (!bytes.empty() && std::find(encodings.begin(), encodings.end(), bytes) == encodings.end())
            encodings.push_back(std::move(bytes));
    }
    return encodings;
}

}  // namespace tolvane::archiver::crypto
