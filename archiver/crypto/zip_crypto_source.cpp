#include "archiver/crypto/zip_crypto_source.h"

#include <span>

#include "archiver/crypto/decryptor.h"
#include "archiver/failure_text.h"

namespace tolvane::unpack {
namespace {

std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Exactly count bytes, in as many reads as the source needs.
void ReadFully(ByteSource& source, uint8_t* buffer, size_t count) {
    for (size_t done = 0; done < count;) {
        const size_t got = source.Read(buffer + done, count - done);
        if (got == 0) throw DataError(DataFault::EncryptionHeaderCutShort);
        done += got;
    }
}

}  // namespace

ZipCryptoSource::ZipCryptoSource(ByteSource& entry, const std::string& password, uint8_t checkByte)
    : entry_(entry), keys_(Bytes(password)) {
    uint8_t header[ZipCryptoKeys::kHeaderSize];
    ReadFully(entry_, header, sizeof header);
    keys_.Decrypt(header, sizeof header);
    if (header[sizeof header - 1] != checkByte) throw WrongPassword();
}

size_t ZipCryptoSource::Read(uint8_t* buffer, size_t count) {
    const size_t got = entry_.Read(buffer, count);
    keys_.Decrypt(buffer, got);
    return got;
}

}  // namespace tolvane::unpack
