#pragma once
// Where a decoder's input comes from: an entry's bytes as stored in the archive, or a
// decryptor wrapped around them. Decoders never know which.

#include <cstddef>
#include <cstdint>

namespace tolvane::archiver {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to count bytes into buffer; 0 only at the end. Throws UnpackError when the
    // data cannot be read.
    virtual size_t Read(uint8_t* buffer, size_t count) = 0;
    // Whether every byte has been read. A source that knows says so as soon as its last
    // bytes are read, so a decoder is told that its input ends together with them; one that
    // does not know says false until Read gives 0.
    virtual bool Ended() const { return false; }
    // Called once all bytes have been read and the entry decoded, before its file is put in
    // place: a source that authenticates its data (AES's HMAC) throws UnpackError here when
    // the data is not what was encrypted.
    virtual void CheckEnd() {}
};

}  // namespace tolvane::archiver
