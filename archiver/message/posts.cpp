/*
 * Puts files together from parts met anywhere in the input and settles them once reading is done.
 * TakePart grants room for a part, a lookup by key gives its post (begun at the first request),
 * and Finish keeps the files and reports what is wrong. A post that could not be begun stays in
 * its map without a file, so later lookups give null with no second report. Message/partial posts
 * are settled first, since reading a joined message can add parts to the other maps. Failures are
 * caught post by post, so one bad post does not stop the rest.
 */
#include "archiver/message/posts.h"

#include <algorithm>
#include <type_traits>

#include "archiver/assembly/marked_name.h"
#include "archiver/base/current_failure.h"

namespace tolvane::archiver::message {
namespace {

// Both callers rule out Complete first; it is listed so that the switch names each state, and it
// shares the final return.
FailureKind KeptKind(assembly::FileState state) {
    switch (state) {
    case assembly::FileState::CrcError: return FailureKind::KeptCrcError;
    case assembly::FileState::SizeError: return FailureKind::KeptSizeError;
    case assembly::FileState::MissingParts: return FailureKind::KeptMissingParts;
    case assembly::FileState::Complete: break;
    }
    return FailureKind::KeptCrcError;
}

// The report takes plain numbers, so ranges become begin, end pairs: 0-100 and 250-300 give 0,
// 100, 250, 300.
std::vector<uint64_t> Flattened(const std::vector<assembly::ByteRange>& ranges) {
    std::vector<uint64_t> values;
    for (const assembly::ByteRange& range : ranges) {
        values.push_back(range.begin);
        values.push_back(range.end);
    }
    return values;
}

// A written file read back as an input, for a message/partial's parts joined.
class WrittenInput final : public ByteRangeReader {
public:
    // Holds a reference: the file must outlive this view.
    WrittenInput(const ByteRangeWriter& file, uint64_t size) : file_(file), size_(size) {}
    uint64_t size() const override { return size_; }
    size_t ReadSomeAt(uint64_t offset, void* buffer, size_t count) const override {
        if (offset >= size_) return 0;
        // The check above keeps the subtraction from wrapping, and the minimum is taken in 64 bits
        // before narrowing: size 100, offset 90 and count 64 give 10.
        count = static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
        file_.ReadAt(offset, std::span(static_cast<uint8_t*>(buffer), count));
        return count;
    }

private:
    const ByteRangeWriter& file_;
    uint64_t size_;
};

}  // namespace

// The three maps share one limit, and a post that failed to begin still counts, as its entry
// stays.
bool Posts::Room(const std::wstring& name) {
    if (placed_.size() + numbered_.size() + partials_.size() < room_.files) return true;
    report_.Skipped(name, {.kind = FailureKind::TooManyFilesAtOnce, .number = room_.files});
    return false;
}

// The count never goes down. With room for 3 parts, the fourth is refused and reported, the fifth
// refused silently.
bool Posts::TakePart(const std::wstring& name) {
    if (parts_ < room_.parts) {
        ++parts_;
        return true;
    }
    if (!partsRefused_) report_.Skipped(name, {.kind = FailureKind::TooManyPartsAtOnce, .number = room_.parts});
    partsRefused_ = true;
    return false;
}

PlacedPost* Posts::Placed(const std::wstring& name, uint64_t size) {
    const std::pair<std::wstring, uint64_t> key{name, size};
    // The size is part of the key, so one name declared with two sizes makes two files.
    if (const auto at = placed_.find(key); at != placed_.end()) return at->second.file ? &at->second : nullptr;
    if (!Room(name)) return nullptr;
    // The entry is made before the file, so a failure below leaves it behind as the mark of a
    // refused post. A map's entries do not move when others are added, so the pointer given out
    // stays good until the entry is erased.
    PlacedPost& post = placed_[key];
    post.name = name;
    const std::optional<Failure> failure = FailureOf([&] {
        // Declared sizes are not trusted: a few lines could declare 64 GiB.
        const uint64_t free = store_.FreeBytes();
        // Compared in two steps so that no sum can wrap. With 100 bytes free and 70 declared, a
        // size of 40 passes the first test, but 70 > 100 - 40 refuses it.
        if (size > free || declared_ > free - size)
            throw UnpackError({.kind = FailureKind::DeclaredPastFreeSpace, .number = declared_ + size, .other = free});
        post.file = store_.Create();
        post.placed = std::make_unique<assembly::PlacedFile>(*post.file, size);
        // Added last, so a file that could not be made does not use up declared space.
        declared_ += size;
    });
    if (failure) {
        report_.Failed(name, *failure);
        post.file.reset();
        return nullptr;
    }
    return &post;
}

// The post of that key in posts, begun the first time under label (nothing names a
// message/partial's message but its id).
template <typename Key>
NumberedPost* Posts::BeginNumbered(std::map<Key, NumberedPost>& posts, const Key& key, const std::wstring& label) {
    if (const auto at = posts.find(key); at != posts.end()) return at->second.spool ? &at->second : nullptr;
    if (!Room(label)) return nullptr;
    NumberedPost& post = posts[key];
    // Posts keyed by a wide string keep an empty name here; FinishNumbered takes a name still
    // empty at the end to mean that part 1 never came.
    if constexpr (!std::is_same_v<Key, std::wstring>) post.name = label;
    const std::optional<Failure> failure = FailureOf([&] {
        post.spool = store_.Create();
        post.numbered = std::make_unique<assembly::NumberedFile>(*post.spool);
    });
    if (failure) {
        report_.Failed(label, *failure);
        post.spool.reset();
        return nullptr;
    }
    return &post;
}

NumberedPost* Posts::Numbered(const std::wstring& key) { return BeginNumbered(numbered_, key, key); }

NumberedPost* Posts::Partial(const std::string& id) {
    // The id is widened char by char for the label; the map's key stays the id as given.
    return BeginNumbered(partials_, id, L"message/partial " + std::wstring(id.begin(), id.end()));
}

// Catches its own failure, so the caller goes on to report the details of the parts. Files kept
// under a marked name count as extracted too.
void Posts::KeepAs(StoredFile& file, const std::wstring& name, assembly::FileState state) {
    const std::wstring kept = assembly::MarkedName(name, state);
    const std::optional<Failure> failure = FailureOf([&] { file.Keep(kept); });
    if (failure)
        report_.Failed(name, *failure);
    else
        ++report_.extracted;
}

// The outcome names parts by index, and partNumbers must run parallel to placed's parts for the
// numbers reported here to be right.
void Posts::FinishPlaced(PlacedPost& post) {
    const std::optional<Failure> failure = FailureOf([&] {
        const assembly::PlacedOutcome outcome = post.placed->Finish(post.fileCrcs);
        const std::vector<assembly::PlacedPart>& parts = post.placed->parts();
        KeepAs(*post.file, post.name, outcome.state);
        if (outcome.state == assembly::FileState::Complete) return;
        report_.Failed(post.name, {.kind = KeptKind(outcome.state),
                                   .name = assembly::MarkedName(post.name, outcome.state),
                                   .values = Flattened(outcome.missing)});
        for (const size_t bad : outcome.badParts) {
            const assembly::PlacedPart& part = parts[bad];
            const bool sizeWrong = part.SizeWrong();
            report_.Failed(post.name, {.kind = sizeWrong ? FailureKind::PartWrongSize : FailureKind::PartFailedCrc,
                                       .number = post.partNumbers[bad],
                                       .other = part.source});
        }
        for (const auto& [first, second] : outcome.disagreeing)
            report_.Failed(post.name, {.kind = FailureKind::PartCopiesDiffer,
                                       .number = post.partNumbers[second],
                                       .other = parts[second].source,
                                       .values = {parts[first].source}});
        if (outcome.crcDiffers) report_.Failed(post.name, {.kind = FailureKind::FileCrcDiffers});
        // Pairs of part number and source message: part 2 from message 7, then part 1 from message
        // 3, give 2, 7, 1, 3.
        std::vector<uint64_t> cameFrom;
        for (size_t i = 0; i < parts.size(); ++i) {
            cameFrom.push_back(post.partNumbers[i]);
            cameFrom.push_back(parts[i].source);
        }
        report_.Failed(post.name, {.kind = FailureKind::PartsCameFrom, .values = cameFrom});
    });
    if (failure) report_.Failed(post.name, *failure);
}

void Posts::FinishNumbered(NumberedPost& post, const std::wstring& key) {
    const std::wstring name = post.name.empty() ? key : post.name;
    const std::optional<Failure> failure = FailureOf([&] {
        const assembly::NumberedOutcome outcome = post.numbered->Finish();
        std::unique_ptr<StoredFile> reordered;
        // The spool holds the parts as they arrived; when that is not their order, a second file
        // is written in order and kept instead of the spool.
        if (!outcome.inOrder) {
            reordered = store_.Create();
            post.numbered->CopyInOrder(outcome, *reordered);
        }
        if (post.name.empty()) {
            // Part 1, whose begin line names the file, never came: nothing names it.
            report_.Failed(key, {.kind = FailureKind::PostWithoutName});
            return;
        }
        KeepAs(reordered ? *reordered : *post.spool, name, outcome.state);
        const std::vector<assembly::NumberedPart>& parts = post.numbered->parts();
        // Two reports: the gaps are byte ranges, the missing ones part numbers. Parts 2 and 4
        // missing of 5 give number 5 and values 2, 4.
        if (!outcome.missing.empty()) {
            report_.Failed(name, {.kind = FailureKind::KeptMissingParts,
                                  .name = assembly::MarkedName(name, outcome.state),
                                  .values = Flattened(outcome.gaps)});
            report_.Failed(name, {.kind = FailureKind::PartNumbersMissing,
                                  .number = outcome.total,
                                  .values = std::vector<uint64_t>(outcome.missing.begin(), outcome.missing.end())});
        } else if (outcome.state != assembly::FileState::Complete) {
            report_.Failed(name, {.kind = KeptKind(outcome.state), .name = assembly::MarkedName(name, outcome.state)});
        }
        for (const size_t i : outcome.damaged)
            report_.Failed(name, {.kind = FailureKind::PartCutShort, .number = parts[i].number, .other = parts[i].source});
        for (const size_t i : outcome.differing)
            report_.Failed(name, {.kind = FailureKind::PartCopiesDiffer, .number = parts[i].number, .other = parts[i].source});
        // A repeated part whose copies differ was reported just above, so it is passed over here.
        for (const size_t i : outcome.repeated)
            if (std::find(outcome.differing.begin(), outcome.differing.end(), i) == outcome.differing.end())
                report_.Failed(name, {.kind = FailureKind::PartRepeated, .number = parts[i].number, .other = parts[i].source});
        for (const size_t i : outcome.beyondTotal)
            report_.Failed(name, {.kind = FailureKind::PartBeyondTotal, .number = parts[i].number, .other = outcome.total});
        // Left this late, unlike in FinishPlaced, so that repeated parts and parts beyond the
        // total are reported for a complete post too.
        if (outcome.state == assembly::FileState::Complete) return;
        std::vector<uint64_t> cameFrom;
        for (const assembly::NumberedPart& part : parts) {
            cameFrom.push_back(part.number);
            cameFrom.push_back(part.source);
        }
        report_.Failed(name, {.kind = FailureKind::PartsCameFrom, .values = cameFrom});
    });
    if (failure) report_.Failed(name, *failure);
}

// Nothing is kept under a name here: the joined bytes are read as a message, and with a part
// missing they are not read at all.
void Posts::FinishPartial(NumberedPost& post, const ReadJoined& readMessage) {
    const std::optional<Failure> failure = FailureOf([&] {
        const assembly::NumberedOutcome outcome = post.numbered->Finish();
        if (!outcome.missing.empty()) {
            report_.Failed(post.name, {.kind = FailureKind::PartNumbersMissing,
                                       .number = outcome.total,
                                       .values = std::vector<uint64_t>(outcome.missing.begin(), outcome.missing.end())});
            return;
        }
        std::unique_ptr<StoredFile> reordered;
        if (!outcome.inOrder) {
            reordered = store_.Create();
            post.numbered->CopyInOrder(outcome, *reordered);
        }
        // The view refers to the spool or the reordered file, both of which live until readMessage
        // returns.
        const WrittenInput joined(reordered ? *reordered : *post.spool, outcome.size);
        readMessage(joined, post.name);
    });
    if (failure) report_.Failed(post.name, *failure);
}

void Posts::Finish(const ReadJoined& readMessage) {
    // Messages joined from message/partial parts first: they may hold parts of the other
    // posts, or partial parts of messages of their own (a few rounds at most).
    for (unsigned round = 0; round < kMostJoinRounds && !partials_.empty(); ++round) {
        // Moved out before the loop because readMessage can call Partial, which adds to partials_;
        // what it adds waits for the next round.
        std::map<std::string, NumberedPost> partials = std::move(partials_);
        // A moved-from map is valid but its contents are unspecified, so it is emptied before new
        // posts go in.
        partials_.clear();
        for (auto& [id, post] : partials)
            if (post.spool) FinishPartial(post, readMessage);
    }
    // What the last round added is left over: with 4 rounds, a partial nested at the fifth level
    // is reported, not joined.
    for (auto& [id, post] : partials_) report_.Failed(post.name, {.kind = FailureKind::PartialTooDeep});
    // Posts without a file were reported when they failed to begin.
    for (auto& [key, post] : placed_)
        if (post.file) FinishPlaced(post);
    for (auto& [key, post] : numbered_)
        if (post.spool) FinishNumbered(post, key);
    placed_.clear();
    numbered_.clear();
    partials_.clear();
}

}  // namespace tolvane::archiver::message
