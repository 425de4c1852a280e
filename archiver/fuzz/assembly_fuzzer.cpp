// The part assembler against a model that decides byte by byte. The input describes a file
// and the parts sent of it: each a slice of the original at some offset, of some length,
// perhaps damaged, cut short, longer than its range or past the file's end, with or
// without the CRC it gives. The assembler (which writes whole parts and settles ranges)
// must leave exactly the bytes the model leaves, miss the bytes it misses, and say the
// same of the file; parts joined by number must come out in number order, first copies
// kept, a missing part a gap of zeros the size of the commonest other part but the last.
//
//   size (2 bytes), seed (1), then per part: begin (2), length (2), flags (1)
//   flags: 1 damaged, 2 CRC given, 4 cut short, 8 one byte too long, 16 the file's CRC given

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "archiver/assembly/numbered_file.h"
#include "archiver/assembly/placed_file.h"
#include "archiver/fuzz/fuzz_check.h"
#include "archiver/fuzz/memory_io.h"

namespace tolvane::archiver::fuzz {
namespace {

using assembly::ByteRange;
using assembly::FileState;
using assembly::PartCheck;

struct Sent {
    ByteRange range;
    std::vector<uint8_t> bytes;
    std::optional<uint32_t> givenCrc;
    bool whole = true;
};

uint32_t Crc(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(::crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// The rule, byte by byte: a byte nobody holds is taken; a better checked part takes it
// over; a part as good leaves it, and differs from its holder if the bytes differ.
struct Model {
    std::vector<uint8_t> bytes;
    std::vector<int> owner;  // part index, -1 for none
    std::vector<PartCheck> checks;
    std::vector<bool> sizeWrong;
    std::set<std::pair<size_t, size_t>> disagreeing;
};

Model RunModel(const std::vector<Sent>& parts, uint64_t size) {
    Model model{std::vector<uint8_t>(size, 0), std::vector<int>(size, -1), {}, {}, {}};
    for (size_t index = 0; index < parts.size(); ++index) {
        const Sent& part = parts[index];
        const bool pastEnd = part.range.end > size;
        const ByteRange range{std::min(part.range.begin, size), std::min(part.range.end, size)};
        const size_t kept = static_cast<size_t>(std::min<uint64_t>(part.bytes.size(), range.size()));
        const bool tooLong = part.bytes.size() > range.size();
        const bool sizeRight = part.whole && !tooLong && !pastEnd && kept == range.size();
        const std::span<const uint8_t> decoded = std::span(part.bytes).first(kept);
        PartCheck check = PartCheck::Unchecked;
        if (!sizeRight || (part.givenCrc && Crc(decoded) != *part.givenCrc))
            check = PartCheck::Bad;
        else if (part.givenCrc)
            check = PartCheck::Good;
        model.checks.push_back(check);
        model.sizeWrong.push_back(!sizeRight);
        for (size_t i = 0; i < kept; ++i) {
            const size_t at = static_cast<size_t>(range.begin) + i;
            const int holder = model.owner[at];
            if (holder < 0 || check > model.checks[holder]) {
                model.owner[at] = static_cast<int>(index);
                model.bytes[at] = decoded[i];
            } else if (check == model.checks[holder] && model.bytes[at] != decoded[i]) {
                model.disagreeing.insert({static_cast<size_t>(holder), index});
            }
        }
    }
    return model;
}

class Input {
public:
    explicit Input(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool Has(size_t count) const { return bytes_.size() - at_ >= count; }
    uint32_t Take(size_t count) {
        uint32_t value = 0;
        for (size_t i = 0; i < count; ++i) value |= uint32_t{bytes_[at_++]} << (8 * i);
        return value;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

void CheckPlaced(const std::vector<Sent>& parts, uint64_t size, std::optional<uint32_t> fileCrc) {
    MemoryFile file;
    assembly::PlacedFile placed(file, size);
    for (size_t i = 0; i < parts.size(); ++i) {
        const Sent& part = parts[i];
        placed.BeginPart(part.range, static_cast<uint32_t>(i));
        for (size_t at = 0; at < part.bytes.size(); at += 97)
            placed.Write(std::span(part.bytes).subspan(at, std::min<size_t>(97, part.bytes.size() - at)));
        placed.EndPart(Crc(part.bytes), part.givenCrc, part.whole);
    }
    const assembly::PlacedOutcome outcome = placed.Finish(fileCrc ? std::vector<uint32_t>{*fileCrc} : std::vector<uint32_t>{});
    const Model model = RunModel(parts, size);

    std::vector<uint8_t> written = file.bytes();
    Check(written.size() <= size, "the assembler wrote past the file's size");
    Check(size == 0 || written.size() == size, "the file is not its declared size");
    written.resize(size, 0);
    Check(written == model.bytes, "the file's bytes are not the ones the rule keeps");

    std::vector<ByteRange> missing;
    for (uint64_t at = 0; at < size; ++at) {
        if (model.owner[at] >= 0) continue;
        if (!missing.empty() && missing.back().end == at)
            ++missing.back().end;
        else
            missing.push_back({at, at + 1});
    }
    Check(outcome.missing == missing, "the missing ranges are not the ones no part covers");
    const std::set<std::pair<size_t, size_t>> disagreeing(outcome.disagreeing.begin(), outcome.disagreeing.end());
    Check(disagreeing == model.disagreeing, "the copies said to disagree are not the ones that do");

    bool sizeWrong = false;
    bool crcWrong = false;
    std::set<size_t> bad;
    for (uint64_t at = 0; at < size; ++at) {
        const int holder = model.owner[at];
        if (holder < 0 || model.checks[holder] != PartCheck::Bad) continue;
        bad.insert(static_cast<size_t>(holder));
        (model.sizeWrong[holder] ? sizeWrong : crcWrong) = true;
    }
    Check(std::set<size_t>(outcome.badParts.begin(), outcome.badParts.end()) == bad,
          "the bad parts said to stay are not the ones that do");
    FileState state = FileState::Complete;
    const bool crcDiffers = fileCrc && missing.empty() && Crc(model.bytes) != *fileCrc;
    const bool crcSettles = fileCrc && missing.empty() && !crcDiffers;
    if (!missing.empty())
        state = FileState::MissingParts;
    else if (sizeWrong)
        state = FileState::SizeError;
    else if (crcWrong || crcDiffers || (!model.disagreeing.empty() && !crcSettles))
        state = FileState::CrcError;
    Check(outcome.state == state, "the file's state is not the one the rule gives");
}

// Numbered parts: the file is the first copy of each number in order, a missing one a gap.
void CheckNumbered(const std::vector<Sent>& parts, uint32_t total) {
    MemoryFile spool;
    assembly::NumberedFile numbered(spool);
    for (size_t i = 0; i < parts.size(); ++i) {
        numbered.BeginPart(static_cast<uint32_t>(parts[i].range.begin), total, static_cast<uint32_t>(i));
        numbered.Write(parts[i].bytes);
        numbered.EndPart(parts[i].whole);
    }
    const assembly::NumberedOutcome outcome = numbered.Finish();
    std::map<uint32_t, const Sent*> first;
    for (const Sent& part : parts) {
        const auto number = static_cast<uint32_t>(part.range.begin);
        if (number >= 1 && number <= total) first.emplace(number, &part);
    }
    std::map<uint64_t, unsigned> sizes;
    for (const auto& [number, part] : first)
        if (number < total) ++sizes[part->bytes.size()];
    uint64_t typical = 0;
    unsigned most = 0;
    for (const auto& [size, count] : sizes)
        if (count > most) typical = size, most = count;
    std::vector<uint8_t> expected;
    for (uint32_t number = 1; number <= total; ++number) {
        const auto at = first.find(number);
        if (at != first.end())
            expected.insert(expected.end(), at->second->bytes.begin(), at->second->bytes.end());
        else if (number < total)
            expected.resize(expected.size() + typical, 0);
    }
    MemoryFile reordered;
    const std::vector<uint8_t>* file = &spool.bytes();
    if (!outcome.inOrder) {
        numbered.CopyInOrder(outcome, reordered);
        file = &reordered.bytes();
    }
    Check(outcome.size == expected.size(), "the joined file's size is not the parts' in order");
    Check(*file == expected, "the joined file is not its parts in number order");
}

}  // namespace
}  // namespace tolvane::archiver::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tolvane::archiver;
    using namespace tolvane::archiver::fuzz;
    Input input(std::span(data, size));
    if (!input.Has(3)) return 0;
    const uint64_t fileSize = input.Take(2) % 4096;
    uint32_t state = input.Take(1) * 2654435761u + 1;
    std::vector<uint8_t> original(fileSize);
    for (uint8_t& byte : original) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state);
    }
    std::vector<Sent> parts;
    std::optional<uint32_t> fileCrc;
    while (input.Has(5) && parts.size() < 64) {
        const uint64_t begin = input.Take(2) % (fileSize + 16);
        const uint64_t length = input.Take(2) % 1024;
        const uint32_t flags = input.Take(1);
        Sent part;
        part.range = {begin, begin + length};
        for (uint64_t at = begin; at < begin + length; ++at) part.bytes.push_back(at < fileSize ? original[at] : 0x5A);
        const size_t cleanSize = part.bytes.size();
        if (flags & 8) part.bytes.push_back(0x11);
        if ((flags & 2) && cleanSize <= part.range.size())
            part.givenCrc = Crc(std::span(part.bytes).first(static_cast<size_t>(std::min<uint64_t>(cleanSize, part.range.size()))));
        if ((flags & 1) && !part.bytes.empty()) part.bytes[part.bytes.size() / 2] ^= 0x21;
        if ((flags & 4) && !part.bytes.empty()) {
            part.bytes.resize(part.bytes.size() / 2);
            part.whole = false;
        }
        if (flags & 16) fileCrc = Crc(original);
        parts.push_back(std::move(part));
    }
    CheckPlaced(parts, fileSize, fileCrc);
    CheckNumbered(parts, static_cast<uint32_t>(fileSize % 9 + 1));
    return 0;
}
