/*
 * Checks the password against the entry's header on construction, then decrypts each read in the
 * caller's buffer with the same running keys.
 */
#include "archiver/crypto/zip_crypto_source.h"

#include <span>

#include "archiver/crypto/decryptor.h"

namespace tolvane::archiver::crypto {
namespace {

std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

ZipCryptoSource::ZipCryptoSource(ByteSource& entry, const std::string& password, uint8_t checkByte)
    : entry_(entry), keys_(Bytes(password)) {
    uint8_t header[ZipCryptoKeys::kHeaderSize];
    ReadEncryptionHeader(entry_, header, sizeof header);
    // This also brings the keys to where the data begins.
    keys_.Decrypt(header, sizeof header);
    if (header[sizeof header - 1] != checkByte) throw WrongPassword();
}

size_t ZipCryptoSource::Read(uint8_t* buffer, size_t count) {
    const size_t got = entry_.Read(buffer, count);
    // Just the bytes read: more would move the keys too far.
    keys_.Decrypt(buffer, got);
    return got;
}

}  // namespace tolvane::archiver::crypto
