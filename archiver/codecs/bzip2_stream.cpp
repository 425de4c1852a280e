#include "archiver/codecs/bzip2_stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "archiver/base/helper_pool.h"
#include "archiver/codecs/bzip2_crc.h"

namespace tolvane::archiver::codecs::bzip2 {
namespace {

constexpr uint64_t kSignatureMask = (uint64_t{1} << kSignatureBits) - 1;
// Input is copied in pieces of at most this, so the window never grows by more at once.
constexpr size_t kTakeAtOnce = size_t{1} << 20;
constexpr size_t kSmallestWindow = size_t{64} << 10;
// Signatures found ahead and not yet passed: more (only made-up data has them) wait to be
// looked for until the head has passed some.
constexpr size_t kMostCandidates = 4096;
// Blocks decoded ahead of the one being written out, at most: each holds a block decoder's
// 7.2 MB of links until its job ends.
constexpr size_t kMostAhead = 16;
// About one block of data that does not compress.
constexpr size_t kBlockShare = size_t{1} << 20;

// Which 16-bit values a signature puts in the two whole bytes that follow the byte it starts
// in, whatever bit it starts at: one look per byte pair rules out almost all of the data.
using PairFilter = std::array<uint32_t, 65536 / 32>;

constexpr PairFilter MakePairFilter() {
    PairFilter filter{};
    for (const uint64_t signature : {kBlockSignature, kEndSignature})
        for (unsigned shift = 0; shift < 8; ++shift) {
            const auto pair = static_cast<uint32_t>((signature >> (24 + shift)) & 0xFFFF);
            filter[pair >> 5] |= uint32_t{1} << (pair & 31);
        }
    return filter;
}

constexpr PairFilter kPairFilter = MakePairFilter();

}  // namespace

struct StreamDecoder::Window {
    explicit Window(size_t size) : bytes(new uint8_t[size]), capacity(size) {}
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity;
};

// Block decoders (each with its 7.2 MB of links) and block buffers, kept for the next
// block: fresh memory costs a page fault per page touched, and a fault is dear on a
// virtual machine.
struct StreamDecoder::Store {
    std::mutex mutex;
    std::vector<std::unique_ptr<BlockDecoder>> decoders;
    std::vector<std::vector<uint8_t>> buffers;

    std::unique_ptr<BlockDecoder> TakeDecoder() {
        {
            std::lock_guard lock(mutex);
            if (!decoders.empty()) {
                std::unique_ptr<BlockDecoder> decoder = std::move(decoders.back());
                decoders.pop_back();
                return decoder;
            }
        }
        return std::make_unique<BlockDecoder>();
    }
    std::vector<uint8_t> TakeBuffer() {
        std::lock_guard lock(mutex);
        if (buffers.empty()) return {};
        std::vector<uint8_t> buffer = std::move(buffers.back());
        buffers.pop_back();
        return buffer;
    }
    // Kept only while there is memory to keep them: a job's destructor gives its buffers back.
    void Give(std::unique_ptr<BlockDecoder> decoder) noexcept {
        std::lock_guard lock(mutex);
        try {
            decoders.push_back(std::move(decoder));
        } catch (const std::bad_alloc&) {
        }
    }
    void Give(std::vector<uint8_t> buffer) noexcept {
        if (buffer.capacity() == 0) return;
        std::lock_guard lock(mutex);
        try {
            buffers.push_back(std::move(buffer));
        } catch (const std::bad_alloc&) {
        }
    }
};

// One block to decode, from its signature to as far as the window held when it was asked.
struct StreamDecoder::Part {
    std::span<const uint8_t> data;
    uint64_t firstByte = 0;  // the stream's byte data starts at
    unsigned bit = 0;        // within data's first byte
    uint64_t dataEnd = 0;    // the stream's byte past data
    bool capped = false;     // data stops at the longest a block may be
    BlockOutcome outcome = BlockOutcome::NeedsInput;
    SortedBlock block;
};

// A few blocks that follow each other, whose inverse sorts go faster together than one after
// the other (bzip2_block.cpp). A job handed to a helper holds all it reads, so it may outlive
// the stream that made it.
struct StreamDecoder::Job final : HelperTask {
    std::shared_ptr<Window> window;
    std::shared_ptr<Store> store;
    unsigned level = 0;
    std::array<Part, BlockDecoder::kMostTogether> parts;
    unsigned partCount = 1;
    bool ran = false;  // only for jobs no helper may take
    std::exception_ptr failure;

    ~Job() override {
        for (Part& part : parts) store->Give(std::move(part.block.bytes));
    }

    void Run() override {
        try {
            std::array<std::unique_ptr<BlockDecoder>, BlockDecoder::kMostTogether> decoders;
            std::array<BlockDecoder*, BlockDecoder::kMostTogether> sorting{};
            std::array<SortedBlock*, BlockDecoder::kMostTogether> blocks{};
            size_t read = 0;
            for (unsigned i = 0; i < partCount; ++i) {
                Part& part = parts[i];
                decoders[i] = store->TakeDecoder();
                part.block.bytes = store->TakeBuffer();
                part.outcome = decoders[i]->Read(part.data, part.bit, level, part.block);
                if (part.outcome != BlockOutcome::Decoded) {
                    store->Give(std::move(part.block.bytes));
                    continue;
                }
                sorting[read] = decoders[i].get();
                blocks[read++] = &part.block;
            }
            BlockDecoder::Unsort(std::span(sorting.data(), read), std::span(blocks.data(), read));
            for (std::unique_ptr<BlockDecoder>& decoder : decoders)
                if (decoder) store->Give(std::move(decoder));
        } catch (...) {
            failure = std::current_exception();
        }
        ran = true;
    }
};

// One store for every stream of the process: entries decoded side by side would otherwise
// each keep as many block decoders as their own blocks ahead ever took, where together they
// need only as many as run at once (6 large entries on 4 workers: a third fewer faults).
std::shared_ptr<StreamDecoder::Store> StreamDecoder::ProcessStore() {
    static const std::shared_ptr<Store> store = std::make_shared<Store>();
    return store;
}

StreamDecoder::StreamDecoder() : store_(ProcessStore()) {}

StreamDecoder::~StreamDecoder() { Drop(); }

void StreamDecoder::Start(HelperPool* helpers) {
    Drop();
    helpers_ = helpers;
    const size_t helpersThere = helpers && helpers->processors() > 1 ? helpers->processors() : 0;
    // Blocks decoded ahead: a job for every helper and one more, so that a large entry
    // alone keeps every processor busy while this thread writes out. Blocks go to a job
    // several at a time (their inverse sorts overlap), as many as that bound leaves room for.
    together_ = std::clamp<size_t>(kMostAhead / (helpersThere + 1), 1, BlockDecoder::kMostTogether);
    jobsAhead_ = helpersThere ? together_ * (helpersThere + 1) : 0;
    aheadLimit_ = (jobsAhead_ + 1) * kBlockShare;
    if (windowShared_) window_.reset();
    windowShared_ = false;
    windowStart_ = 0;
    filled_ = 0;
    ended_ = false;
    needsInput_ = false;
    phase_ = Phase::Header;
    outcome_ = StreamStatus::Going;
    head_ = 0;
    headNeeds_ = 0;
    combinedCrc_ = 0;
    scanned_ = 1;
}

// Lets go of the stream's jobs and block.
void StreamDecoder::Drop() {
    if (helpers_) {
        for (Candidate& candidate : candidates_)
            if (candidate.job) helpers_->Withdraw(*candidate.job);
        if (headJob_) helpers_->Withdraw(*headJob_);
    }
    candidates_.clear();
    headJob_.reset();
    store_->Give(std::move(block_.bytes));
    block_.bytes = {};
}

bool StreamDecoder::ByteAt(uint64_t bit, uint8_t& value) const {
    if (bit + 8 > EndByte() * 8) return false;
    const uint8_t* at = window_->bytes.get() + (bit / 8 - windowStart_);
    const unsigned shift = bit % 8;
    value = static_cast<uint8_t>(shift == 0 ? at[0] : (at[0] << shift) | (at[1] >> (8 - shift)));
    return true;
}

// Appends input to the window. Bytes before the head's are never read again: when the
// window is full they are left behind, moving the rest within it, or into a new one if a
// job may still be reading it.
void StreamDecoder::Take(std::span<const uint8_t> input) {
    if (!window_ || filled_ + input.size() > window_->capacity) {
        const uint64_t keepFrom = std::max(windowStart_, head_ / 8);
        const size_t kept = static_cast<size_t>(EndByte() - keepFrom);
        const uint8_t* keep = window_ ? window_->bytes.get() + (keepFrom - windowStart_) : nullptr;
        const size_t needed = kept + input.size();
        if (window_ && !windowShared_ && needed <= window_->capacity) {
            std::memmove(window_->bytes.get(), keep, kept);
        } else {
            auto fresh = std::make_shared<Window>(std::max(2 * needed, kSmallestWindow));
            if (kept > 0) std::memcpy(fresh->bytes.get(), keep, kept);
            window_ = std::move(fresh);
            windowShared_ = false;
        }
        windowStart_ = keepFrom;
        filled_ = kept;
    }
    std::memcpy(window_->bytes.get() + filled_, input.data(), input.size());
    filled_ += input.size();
}

// Looks for signatures in what has come in since the last look. One at bit 8 * (j - 1) + s
// puts its bits 8 - s to 23 - s in bytes j and j + 1, which the filter knows.
void StreamDecoder::Scan() {
    const uint8_t* const bytes = window_->bytes.get() - windowStart_;
    uint64_t at = std::max({scanned_, head_ / 8 + 1, windowStart_ + 1});
    for (; at + 6 <= EndByte(); ++at) {
        const unsigned pair = unsigned{bytes[at]} << 8 | bytes[at + 1];
        if (!(kPairFilter[pair >> 5] >> (pair & 31) & 1)) continue;
        if (candidates_.size() >= kMostCandidates) break;
        uint64_t word = 0;
        for (int i = -1; i <= 5; ++i) word = (word << 8) | bytes[at + i];
        for (unsigned shift = 0; shift < 8; ++shift) {
            const uint64_t bits = (word >> (8 - shift)) & kSignatureMask;
            const uint64_t bit = 8 * (at - 1) + shift;
            if (bit <= head_ || (bits != kBlockSignature && bits != kEndSignature)) continue;
            candidates_.push_back({bit, bits == kEndSignature, nullptr});
        }
    }
    scanned_ = at;
}

std::shared_ptr<StreamDecoder::Job> StreamDecoder::NewJob() {
    auto job = std::make_shared<Job>();
    job->store = store_;
    job->level = level_;
    return job;
}

// Adds the block at bit to the job, with the data the window holds for it.
void StreamDecoder::AddPart(Job& job, uint64_t bit, unsigned index) const {
    Part& part = job.parts[index];
    part.firstByte = bit / 8;
    const uint64_t cap = part.firstByte + kLongestBlock;
    part.dataEnd = std::min(EndByte(), cap);
    part.capped = part.dataEnd == cap;
    part.data = {window_->bytes.get() + (part.firstByte - windowStart_),
                 static_cast<size_t>(part.dataEnd - part.firstByte)};
    part.bit = static_cast<unsigned>(bit % 8);
    job.partCount = index + 1;
}

// A candidate's block is worth decoding once its data is likely all in: another signature
// after it, or the end of the input, or the longest a block may be.
bool StreamDecoder::Ready(size_t candidate) const {
    return candidate + 1 < candidates_.size() || ended_ ||
           EndByte() >= candidates_[candidate].bit / 8 + kLongestBlock;
}

// Adds to the job the block signatures after its last, as many as it takes, while their
// data is in and nobody has taken them.
void StreamDecoder::AddFollowing(Job& job, const std::shared_ptr<Job>& shared, size_t next) {
    for (; job.partCount < together_ && next < candidates_.size(); ++next) {
        Candidate& candidate = candidates_[next];
        if (candidate.end || candidate.job || !Ready(next)) return;
        candidate.job = shared;
        candidate.part = job.partCount;
        AddPart(job, candidate.bit, job.partCount);
    }
}

// Hands the blocks after the head to the helpers, a few at a time, several to a job where
// it can.
void StreamDecoder::Dispatch() {
    if (jobsAhead_ == 0 || phase_ == Phase::Header) return;
    size_t blocks = 0;
    for (size_t i = 0; i < candidates_.size() && blocks < jobsAhead_; ++i) {
        Candidate& candidate = candidates_[i];
        if (candidate.job) {
            ++blocks;
            continue;
        }
        if (candidate.end) continue;
        if (!Ready(i)) return;
        const std::shared_ptr<Job> job = NewJob();
        job->window = window_;
        windowShared_ = true;
        AddPart(*job, candidate.bit, 0);
        candidate.job = job;
        candidate.part = 0;
        AddFollowing(*job, job, i + 1);
        helpers_->Submit(job);
        blocks += job->partCount;
        i += job->partCount - 1;
    }
}

// The head moves to the next signature: what was found before it is passed over, and the
// head's own job, if it has one, is the head's.
void StreamDecoder::MoveHead(uint64_t bit) {
    head_ = bit;
    headNeeds_ = bit + 1;
    headJob_.reset();
    while (!candidates_.empty() && candidates_.front().bit <= bit) {
        Candidate& passed = candidates_.front();
        if (passed.bit == bit) {
            headJob_ = std::move(passed.job);
            headPart_ = passed.part;
        } else if (helpers_ && passed.job && passed.part + 1 == passed.job->partCount) {
            // Only with its last block: the ones after it may be the next head.
            helpers_->Withdraw(*passed.job);
        }
        candidates_.pop_front();
    }
    Scan();
    Dispatch();
}

// Runs the job here unless a helper has, or waits for the helper running it.
void StreamDecoder::Finish(Job& job) {
    if (helpers_)
        helpers_->Complete(job);
    else if (!job.ran)
        job.Run();
    if (job.failure) std::rethrow_exception(job.failure);
}

bool StreamDecoder::HeadReady() const {
    if (ended_ || EndByte() >= head_ / 8 + kLongestBlock) return true;
    return !candidates_.empty() && candidates_.back().bit >= headNeeds_;
}

StreamDecoder::Advance StreamDecoder::ReadHeader() {
    static constexpr uint8_t kMagic[] = {'B', 'Z', 'h'};
    uint8_t byte = 0;
    for (unsigned i = 0; i < 3; ++i) {
        if (!ByteAt(8 * i, byte)) return Advance::NeedsInput;
        if (byte != kMagic[i]) return Advance::Damaged;
    }
    if (!ByteAt(24, byte)) return Advance::NeedsInput;
    if (byte < '1' || byte > '9') return Advance::Damaged;
    level_ = byte - '0';
    phase_ = Phase::Head;
    MoveHead(32);
    return Advance::Moved;
}

StreamDecoder::Advance StreamDecoder::AtHead() {
    // The signature byte by byte, as libbz2 reads it: damaged, it fails as there, and cut
    // short, it ends early as there.
    uint8_t byte = 0;
    if (!ByteAt(head_, byte)) return Advance::NeedsInput;
    const bool end = byte == kEndSignature >> 40;
    if (!end && byte != kBlockSignature >> 40) return Advance::Damaged;
    const uint64_t signature = end ? kEndSignature : kBlockSignature;
    for (unsigned i = 1; i < kSignatureBits / 8; ++i) {
        if (!ByteAt(head_ + 8 * i, byte)) return Advance::NeedsInput;
        if (byte != ((signature >> (40 - 8 * i)) & 0xFF)) return Advance::Damaged;
    }
    if (end) {
        uint32_t stored = 0;
        for (unsigned i = 0; i < 4; ++i) {
            if (!ByteAt(head_ + kSignatureBits + 8 * i, byte)) return Advance::NeedsInput;
            stored = stored << 8 | byte;
        }
        return stored == combinedCrc_ ? Advance::Finished : Advance::Damaged;
    }

    if (headJob_) {
        const std::shared_ptr<Job> job = std::move(headJob_);
        Finish(*job);
        // A block that ran out of data had less than there is now; it is done again below.
        Part& part = job->parts[headPart_];
        if (part.outcome != BlockOutcome::NeedsInput || part.capped) return Decoded(part);
        headNeeds_ = std::max(headNeeds_, part.dataEnd * 8);
    }
    if (!HeadReady()) return Advance::NeedsInput;
    const std::shared_ptr<Job> job = NewJob();
    AddPart(*job, head_, 0);
    AddFollowing(*job, job, 0);
    Finish(*job);
    return Decoded(job->parts[0]);
}

// The head's block, decoded: written out next, or the stream's fault.
StreamDecoder::Advance StreamDecoder::Decoded(Part& part) {
    switch (part.outcome) {
    case BlockOutcome::Decoded: break;
    case BlockOutcome::Damaged: return Advance::Damaged;
    case BlockOutcome::NeedsInput:
        // All the input there is (ended_ then makes it a stream cut short), or more than a
        // block may take.
        if (part.capped && !(ended_ && part.dataEnd == EndByte())) return Advance::Damaged;
        headNeeds_ = std::max(headNeeds_, part.dataEnd * 8);
        return Advance::NeedsInput;
    }
    store_->Give(std::move(block_.bytes));
    block_ = std::move(part.block);
    part.block.bytes = {};
    block_.endBit += part.firstByte * 8;
    written_ = 0;
    repeats_ = 0;
    pending_ = 0;
    crc_ = kCrcStart;
    phase_ = Phase::Writing;
    MoveHead(block_.endBit);
    return Advance::Moved;
}

// Writes out the block's bytes, undoing the run-length step: after four equal bytes, the
// next byte is how many more copies of it follow.
size_t StreamDecoder::Write(std::span<uint8_t> output) {
    uint8_t* out = output.data();
    uint8_t* const outEnd = out + output.size();
    const uint8_t* in = block_.bytes.data() + written_;
    const uint8_t* const inEnd = block_.bytes.data() + block_.bytes.size();
    unsigned repeats = repeats_;
    uint8_t last = last_;
    size_t pending = pending_;
    for (;;) {
        if (pending > 0) {
            const size_t now = std::min(pending, static_cast<size_t>(outEnd - out));
            std::memset(out, last, now);
            out += now;
            pending -= now;
            if (pending > 0) break;
        }
        while (in != inEnd && out != outEnd) {
            const uint8_t byte = *in++;
            if (repeats == 4) {
                pending = byte;
                repeats = 0;
                break;
            }
            *out++ = byte;
            repeats = repeats != 0 && byte == last ? repeats + 1 : 1;
            last = byte;
        }
        if (pending == 0 && (in == inEnd || out == outEnd)) break;
    }
    crc_ = CrcUpdate(crc_, output.data(), static_cast<size_t>(out - output.data()));
    written_ = static_cast<size_t>(in - block_.bytes.data());
    repeats_ = repeats;
    last_ = last;
    pending_ = pending;
    return static_cast<size_t>(out - output.data());
}

// The block is written out: false when it is damaged (four equal bytes end it with no
// count after them, or its CRC differs).
bool StreamDecoder::FinishBlock() {
    const uint32_t crc = ~crc_;
    if (repeats_ == 4 || crc != block_.crc) return false;
    combinedCrc_ = ((combinedCrc_ << 1) | (combinedCrc_ >> 31)) ^ crc;
    phase_ = Phase::Head;
    return true;
}

StreamStep StreamDecoder::End(StreamStep step, StreamStatus status) {
    Drop();
    phase_ = Phase::Done;
    outcome_ = status;
    step.status = status;
    return step;
}

StreamStep StreamDecoder::Decode(std::span<const uint8_t> input, bool inputEnds, std::span<uint8_t> output) {
    StreamStep step;
    if (phase_ == Phase::Done) {
        step.status = outcome_;
        return step;
    }
    for (;;) {
        // Take what the head needs, and beyond it as far as the blocks decoded ahead reach.
        const size_t left = input.size() - step.consumed;
        if (left > 0 && (needsInput_ || EndByte() - head_ / 8 < aheadLimit_ + kBlockShare)) {
            const size_t now = std::min(left, kTakeAtOnce);
            Take(input.subspan(step.consumed, now));
            step.consumed += now;
            needsInput_ = false;
            ended_ = inputEnds && step.consumed == input.size();
            Scan();
            Dispatch();
        } else if (left == 0 && inputEnds && !ended_) {
            ended_ = true;
            Dispatch();
        }

        if (phase_ == Phase::Writing) {
            step.produced += Write(output.subspan(step.produced));
            if (written_ < block_.bytes.size() || pending_ > 0) return step;
            if (!FinishBlock()) return End(step, StreamStatus::Damaged);
            continue;
        }
        switch (phase_ == Phase::Header ? ReadHeader() : AtHead()) {
        case Advance::Moved: continue;
        case Advance::Damaged: return End(step, StreamStatus::Damaged);
        case Advance::Finished: return End(step, StreamStatus::Finished);
        case Advance::NeedsInput:
            needsInput_ = true;
            if (step.consumed < input.size()) continue;
            if (ended_) return End(step, StreamStatus::EndsEarly);
            return step;
        }
    }
}

}  // namespace tolvane::archiver::codecs::bzip2
