// Apart from decryptor.cpp, whose AES and code pages are Windows': the traditional cipher
// reads its header through this on the host build too.
#include "archiver/crypto/decryptor.h"

namespace tolvane::archiver::crypto {

void ReadEncryptionHeader(ByteSource& entry, uint8_t* buffer, size_t count) {
    for (size_t done = 0; done < count;) {
        const size_t got = entry.Read(buffer + done, count - done);
        if (got == 0) throw UnpackError(FailureKind::EncryptionHeaderCutShort);
        done += got;
    }
}

}  // namespace tolvane::archiver::crypto
