// The decryptor seam as the host build has it. The traditional PKWARE cipher is our own
// portable code, so its entries are read through it as the program reads them. WinZip's
// AES takes its primitives from CNG, which only Windows has: here no password opens an
// AES entry, and it stays locked (the Windows tests read those). Passwords are tried as
// UTF-8 only; the ANSI and OEM code pages are Windows'.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archiver/crypto/decryptor.h"
#include "archiver/crypto/zip_crypto_source.h"

namespace tolvane::archiver::crypto {

std::optional<EntryKey> CheckPassword(ByteSource& entry, const EntryCipher& cipher, std::string password) {
    if (cipher.cipher == Cipher::Aes) return std::nullopt;
    try {
        [[maybe_unused]] const ZipCryptoSource opened(entry, password, cipher.checkByte);
    } catch (const WrongPassword&) {
        return std::nullopt;
    }
    return EntryKey{std::move(password), {}};
}

std::unique_ptr<ByteSource> MakeDecryptor(ByteSource& entry, const EntryCipher& cipher, const EntryKey& key) {
    if (cipher.cipher == Cipher::Aes) throw WrongPassword();  // CheckPassword opens none
    return std::make_unique<ZipCryptoSource>(entry, key.password, cipher.checkByte);
}

std::vector<std::string> PasswordEncodings(const std::wstring& password) {
    std::string utf8;
    for (const wchar_t c : password) {
        const auto code = static_cast<uint32_t>(c);
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | code >> 6);
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += static_cast<char>(0xE0 | code >> 12);
            utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | code >> 18);
            utf8 += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return {utf8};
}

}  // namespace tolvane::archiver::crypto
