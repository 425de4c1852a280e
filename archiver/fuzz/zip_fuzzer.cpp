// A whole zip archive from memory, as the archiver reads one: the directory (end records,
// zip64, central headers, extra fields), the layout check, then every entry through the
// program's own entry body (zip/entry_decode.h: its cipher, its method's decoder, the
// checks in the program's order) into memory. Encrypted entries are tried with fixed
// passwords, the ones the seeds were made with among them. One workspace serves entry
// after entry, as on a worker thread.
//
// Beyond the sanitizers, the target holds the layout check to its promise: once an archive
// passes, no entry's data runs outside the input or into the central directory, and no
// two entries' bytes overlap (the way a small archive is made to inflate to a huge size).

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "archiver/base/helper_pool.h"
#include "archiver/base/password_source.h"
#include "archiver/codecs/methods.h"
#include "archiver/codecs/workspace.h"
#include "archiver/fuzz/fuzz_check.h"
#include "archiver/fuzz/memory_io.h"
#include "archiver/zip/entry_decode.h"
#include "archiver/zip/entry_unlock.h"
#include "archiver/zip/zip_directory.h"

namespace tolvane::archiver::fuzz {
namespace {

// A wrong one first, then the seeds' (archiver/tests/make-encrypted-fixtures.sh and the
// differential test's encrypted_seeds.py).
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

void CheckLayoutHeld(const ByteRangeReader& input, const zip::ZipDirectory& directory) {
    struct Range {
        uint64_t start;
        uint64_t end;
    };
    std::vector<Range> ranges;
    for (const zip::ZipEntry& entry : directory.entries) {
        Check(entry.dataOffset >= entry.localHeaderOffset, "an entry's data starts before its local header");
        Check(entry.dataOffset <= input.size() && entry.compressedSize <= input.size() - entry.dataOffset,
              "the layout check passed an entry whose data runs outside the archive");
        const uint64_t end = entry.dataOffset + entry.compressedSize;
        Check(end <= directory.directoryOffset ||
                  entry.localHeaderOffset >= directory.directoryOffset + directory.directorySize,
              "the layout check passed an entry whose data runs into the central directory");
        if (entry.compressedSize > 0) ranges.push_back({entry.localHeaderOffset, end});
    }
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    for (size_t i = 1; i < ranges.size(); ++i)
        Check(ranges[i].start >= ranges[i - 1].end, "the layout check passed two entries whose bytes overlap");
}

class Extraction {
public:
    explicit Extraction(const ByteRangeReader& input) : input_(input) {}

    void Entry(const zip::ZipEntry& entry) {
        if (entry.IsFolder() || entry.IsSymbolicLink()) return;
        zip::PlannedEntry planned{.entry = &entry};
        if (entry.IsEncrypted()) {
            const std::variant<zip::EntryEncryption, zip::Locked> found = zip::EncryptionOf(entry);
            if (std::holds_alternative<zip::Locked>(found)) return;
            planned.encryption = std::get<zip::EntryEncryption>(found);
            std::variant<crypto::EntryKey, zip::Locked> unlocked =
                zip::Unlock(input_, entry, *planned.encryption, &passwords_);
            if (std::holds_alternative<zip::Locked>(unlocked)) return;
            planned.key = std::get<crypto::EntryKey>(std::move(unlocked));
        }
        planned.method = codecs::FindMethod(planned.encryption ? planned.encryption->method : entry.method);
        if (!planned.method || entry.uncompressedSize > kLargestEntry) return;
        // One sink for every entry: grown afresh each time, its copies cost more than most decodes.
        static MemorySink sink;
        sink.Clear();
        zip::DecodeEntryData(input_, planned, Workspace(), sink);
        Check(sink.bytes().size() == entry.uncompressedSize, "an entry passed the writer's checks at another size");
    }

private:
    // One workspace for every input, as a worker thread keeps its decoders and buffers from
    // entry to entry and archive to archive: made afresh for every input, their memory cost
    // more than the decoding. Small buffers, so their ends fall in more places; a pool of
    // one processor, so the decoders decode on this thread.
    static codecs::Workspace& Workspace() {
        static HelperPool noHelpers(1);
        static codecs::Workspace workspace(noHelpers, 1 << 16);
        return workspace;
    }

    const ByteRangeReader& input_;
    FixedPasswords passwords_;
};

}  // namespace
}  // namespace tolvane::archiver::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using namespace tolvane::archiver;
    using namespace tolvane::archiver::fuzz;
    using tolvane::archiver::UnpackError;
    const MemoryInput input(std::span(bytes, size));
    tolvane::archiver::zip::ZipDirectory directory;
    try {
        if (!tolvane::archiver::zip::HasZipEndRecord(input)) return 0;
        directory = tolvane::archiver::zip::ReadZipDirectory(input);
        tolvane::archiver::zip::CheckLayout(input, directory);
    } catch (const UnpackError&) {
        return 0;
    }
    CheckLayoutHeld(input, directory);
    Extraction extraction(input);
    for (const tolvane::archiver::zip::ZipEntry& entry : directory.entries) {
        try {
            extraction.Entry(entry);
        } catch (const UnpackError&) {
        }
    }
    return 0;
}
