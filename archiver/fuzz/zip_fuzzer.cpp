// A whole zip archive from memory, as the archiver reads one: the directory (end records,
// zip64, central headers, extra fields), the layout check, then every entry through its
// cipher and its method's decoder into memory, with the size and CRC checks the writer
// makes. Encrypted entries are tried with fixed passwords, the ones the seeds were made
// with among them. One decoder per method serves entry after entry, as on a worker thread.
//
// Beyond the sanitizers, the target holds the layout check to its promise: once an archive
// passes, no entry's data runs outside the input or into the central directory, and no
// two entries' bytes overlap (the way a small archive is made to inflate to a huge size).

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "archiver/codecs/methods.h"
#include "archiver/fuzz/fuzz_check.h"
#include "archiver/fuzz/memory_io.h"
#include "archiver/output/checked_writer.h"
#include "archiver/password/password_source.h"
#include "archiver/zip/decode_entry.h"
#include "archiver/zip/entry_bytes.h"
#include "archiver/zip/entry_unlock.h"
#include "archiver/zip/zip_directory.h"

namespace tolvane::fuzz {
namespace {

using namespace unpack;

// A wrong one first, then the seeds' (archiver/tests/make-encrypted-fixtures.sh and the
// differential fuzz test's encrypted_seeds.py).
constexpr std::array<const wchar_t*, 5> kPasswords = {L"not the password", L"Secret pass", L"first one", L"second one",
                                                      L"fuzz pass"};

// Gives the fixed passwords in turn for every entry, as a list from the command line would.
class FixedPasswords final : public PasswordSource {
public:
    std::optional<std::wstring> Next(const std::wstring&) override {
        if (next_ == kPasswords.size()) return std::nullopt;
        return kPasswords[next_++];
    }
    void Opened(bool opened) override {
        if (opened) next_ = kPasswords.size();
    }
    void EndEntry() override { next_ = 0; }
    void OpenedWrongly() override {}
    PasswordStop Stop() const override { return PasswordStop::NoneOpens; }

private:
    size_t next_ = 0;
};

// The largest entry decoded; a larger declared size is the writer's business, not the
// decoders', and would only slow the target down.
constexpr uint64_t kLargestEntry = 4u << 20;

void CheckLayoutHeld(const ByteRangeReader& input, const ZipDirectory& directory) {
    struct Range {
        uint64_t start;
        uint64_t end;
    };
    std::vector<Range> ranges;
    for (const ZipEntry& entry : directory.entries) {
        Check(entry.dataOffset >= entry.localHeaderOffset, "an entry's data starts before its local header");
        Check(entry.dataOffset <= input.size() && entry.compressedSize <= input.size() - entry.dataOffset,
              "the layout check passed an entry whose data runs outside the archive");
        const uint64_t end = entry.dataOffset + entry.compressedSize;
        Check(end <= directory.directoryOffset || entry.localHeaderOffset >= directory.directoryOffset + directory.directorySize,
              "the layout check passed an entry whose data runs into the central directory");
        if (entry.compressedSize > 0) ranges.push_back({entry.localHeaderOffset, end});
    }
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    for (size_t i = 1; i < ranges.size(); ++i)
        Check(ranges[i].start >= ranges[i - 1].end, "the layout check passed two entries whose bytes overlap");
}

class Extraction {
public:
    explicit Extraction(const ByteRangeReader& input) : input_(input), inputBuffer_(1 << 16), outputBuffer_(1 << 16) {}

    void Entry(const ZipEntry& entry) {
        if (entry.IsFolder() || entry.IsSymbolicLink()) return;
        std::optional<EntryEncryption> encryption;
        EntryKey key;
        if (entry.IsEncrypted()) {
            const std::variant<EntryEncryption, Locked> found = EncryptionOf(entry);
            if (std::holds_alternative<Locked>(found)) return;
            encryption = std::get<EntryEncryption>(found);
            std::variant<EntryKey, Locked> unlocked = Unlock(input_, entry, *encryption, &passwords_);
            if (std::holds_alternative<Locked>(unlocked)) return;
            key = std::get<EntryKey>(std::move(unlocked));
        }
        const Method* method = FindMethod(encryption ? encryption->method : entry.method);
        if (!method || entry.uncompressedSize > kLargestEntry) return;
        Decoder& decoder = DecoderFor(*method);
        decoder.Start(method->Setup(entry.flags, entry.uncompressedSize));
        EntryBytes bytes(input_, entry.dataOffset, entry.compressedSize);
        const std::unique_ptr<ByteSource> decrypted =
            encryption ? MakeDecryptor(bytes, encryption->cipher, key) : nullptr;
        ByteSource& source = decrypted ? *decrypted : bytes;
        // One sink for every entry: grown afresh each time, its copies cost more than most decodes.
        static MemorySink sink;
        sink.Clear();
        CheckedWriter out(sink, outputBuffer_, entry.uncompressedSize);
        DecodeEntry(source, decoder, inputBuffer_, out);
        source.CheckEnd();
        if (!encryption)
            out.Finish(entry.crc);
        else if (encryption->crcChecked)
            out.Finish(entry.crc, FailureKind::CrcMismatchDecrypted);
        else
            out.Finish(std::nullopt);
        Check(sink.bytes().size() == entry.uncompressedSize, "an entry passed the writer's checks at another size");
    }

private:
    // One decoder per method for every input, as a worker thread keeps its own from entry to
    // entry and archive to archive; made afresh for every input, their memory cost more
    // than the decoding.
    static Decoder& DecoderFor(const Method& method) {
        static std::map<uint16_t, std::unique_ptr<Decoder>> decoders;
        std::unique_ptr<Decoder>& decoder = decoders[method.number];
        if (!decoder) decoder = method.make();
        return *decoder;
    }

    const ByteRangeReader& input_;
    FixedPasswords passwords_;
    std::vector<uint8_t> inputBuffer_;
    std::vector<uint8_t> outputBuffer_;
};

}  // namespace
}  // namespace tolvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using namespace tolvane::fuzz;
    using tolvane::unpack::UnpackError;
    const MemoryInput input(std::span(bytes, size));
    tolvane::unpack::ZipDirectory directory;
    try {
        if (!tolvane::unpack::HasZipEndRecord(input)) return 0;
        directory = tolvane::unpack::ReadZipDirectory(input);
        tolvane::unpack::CheckLayout(input, directory);
    } catch (const UnpackError&) {
        return 0;
    }
    CheckLayoutHeld(input, directory);
    Extraction extraction(input);
    for (const tolvane::unpack::ZipEntry& entry : directory.entries) {
        try {
            extraction.Entry(entry);
        } catch (const UnpackError&) {
        }
    }
    return 0;
}
