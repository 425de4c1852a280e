#include "archiver/zip/entry_decode.h"

#include <memory>

#include "archiver/codecs/checked_writer.h"
#include "archiver/codecs/decode_loop.h"
#include "archiver/crypto/decryptor.h"
#include "archiver/zip/entry_bytes.h"

namespace tolvane::archiver::zip {

void DecodeEntryData(const ByteRangeReader& input, const PlannedEntry& planned, codecs::Workspace& workspace,
                     ByteSink& sink) {
    const ZipEntry& entry = *planned.entry;
    codecs::Decoder& decoder = workspace.DecoderFor(*planned.method);
    codecs::DecoderSetup setup = planned.method->Setup(entry.flags, entry.uncompressedSize);
    setup.helpers = &workspace.helpers();
    decoder.Start(setup);
    EntryBytes bytes(input, entry.dataOffset, entry.compressedSize);
    const std::unique_ptr<ByteSource> decrypted =
        planned.encryption ? crypto::MakeDecryptor(bytes, planned.encryption->cipher, planned.key) : nullptr;
    ByteSource& source = decrypted ? *decrypted : bytes;
    codecs::CheckedWriter out(sink, workspace.output(), entry.uncompressedSize);
    codecs::DecodeStream(source, decoder, workspace.input(), out);
    // A source that authenticates its data says so before the CRC is judged: its word is
    // the more precise one.
    source.CheckEnd();
    if (!planned.encryption)
        out.Finish(entry.crc);
    else if (planned.encryption->crcChecked)
        out.Finish(entry.crc,
                   FailureKind::CrcMismatchDecrypted);  // a wrong password passes the check byte 1 time in 256
    else
        out.Finish(std::nullopt);
}

}  // namespace tolvane::archiver::zip
