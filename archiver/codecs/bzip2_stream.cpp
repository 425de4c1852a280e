#include "archiver/codecs/bzip2_stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "archiver/codecs/bzip2_crc.h"
#include "archiver/unpack/helper_pool.h"

namespace tolvane::unpack::bzip2 {
namespace {

constexpr uint64_t kSignatureMask = (uint64_t{1} << kSignatureBits) - 1;
// Input is copied in pieces of at most this, so the window never grows by more at once.
constexpr size_t kTakeAtOnce = size_t{1} << 20;
constexpr size_t kSmallestWindow = size_t{64} << 10;
// Signatures found ahead and not yet passed: more (only made-up data has them) wait to be
// looked for until the head has passed some.
constexpr size_t kMostCandidates = 4096;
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

// Block decoders (each with its 3.6 MB of links) and block buffers, kept for the next
// block: fresh memory costs a page fault per page touched.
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
    void Give(std::unique_ptr<BlockDecoder> decoder) {
        std::lock_guard lock(mutex);
        decoders.push_back(std::move(decoder));
    }
    void Give(std::vector<uint8_t> buffer) {
        if (buffer.capacity() == 0) return;
        std::lock_guard lock(mutex);
        buffers.push_back(std::move(buffer));
    }
};

// One block to decode, from its signature to as far as the window held when it was made.
// A job handed to a helper holds all it reads, so it may outlive the stream that made it.
struct StreamDecoder::Job final : HelperTask {
    std::shared_ptr<Window> window;
    std::shared_ptr<Store> store;
    std::span<const uint8_t> data;
    uint64_t firstByte = 0;  // the stream's byte data starts at
    unsigned bit = 0;        // within data's first byte
    unsigned level = 0;
    uint64_t dataEnd = 0;  // the stream's byte past data
    bool capped = false;   // data stops at the longest a block may be
    BlockOutcome outcome = BlockOutcome::NeedsInput;
    SortedBlock block;
    std::exception_ptr failure;

    void Run() override {
        try {
            std::unique_ptr<BlockDecoder> decoder = store->TakeDecoder();
            block.bytes = store->TakeBuffer();
            outcome = decoder->Decode(data, bit, level, block);
            store->Give(std::move(decoder));
        } catch (...) {
            failure = std::current_exception();
        }
    }
};

StreamDecoder::StreamDecoder() : store_(std::make_shared<Store>()) {}

StreamDecoder::~StreamDecoder() { Drop(); }

void StreamDecoder::Start(HelperPool* helpers) {
    Drop();
    helpers_ = helpers;
    // Blocks decoded ahead: enough to keep every helper busy while this thread writes out.
    const size_t helpersThere = helpers && helpers->processors() > 1 ? helpers->processors() : 0;
    jobsAhead_ = helpersThere ? std::min<size_t>(helpersThere + 1, 8) : 0;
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
    for (Candidate& candidate : candidates_)
        if (candidate.job) helpers_->Withdraw(*candidate.job);
    candidates_.clear();
    if (headJob_) helpers_->Withdraw(*headJob_);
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

void StreamDecoder::Prepare(Job& job, uint64_t bit) const {
    job.firstByte = bit / 8;
    const uint64_t cap = job.firstByte + kLongestBlock;
    job.dataEnd = std::min(EndByte(), cap);
    job.capped = job.dataEnd == cap;
    job.data = {window_->bytes.get() + (job.firstByte - windowStart_), static_cast<size_t>(job.dataEnd - job.firstByte)};
    job.bit = static_cast<unsigned>(bit % 8);
    job.level = level_;
    job.store = store_;
}

// Hands the blocks after the head to the helpers, a few at a time, each once its data is
// likely all in: another signature after it, or the end of the input, or the longest a
// block may be.
void StreamDecoder::Dispatch() {
    if (jobsAhead_ == 0 || phase_ == Phase::Header) return;
    size_t jobs = 0;
    for (size_t i = 0; i < candidates_.size() && jobs < jobsAhead_; ++i) {
        Candidate& candidate = candidates_[i];
        if (candidate.job) {
            ++jobs;
            continue;
        }
        if (candidate.end) continue;
        const bool ready = i + 1 < candidates_.size() || ended_ || EndByte() >= candidate.bit / 8 + kLongestBlock;
        if (!ready) return;
        candidate.job = std::make_shared<Job>();
        Prepare(*candidate.job, candidate.bit);
        candidate.job->window = window_;
        windowShared_ = true;
        helpers_->Submit(candidate.job);
        ++jobs;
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
        if (passed.bit == bit)
            headJob_ = std::move(passed.job);
        else if (passed.job)
            helpers_->Withdraw(*passed.job);
        candidates_.pop_front();
    }
    Scan();
    Dispatch();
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
        helpers_->Complete(*job);
        if (job->failure) std::rethrow_exception(job->failure);
        // A job that ran out of data had less than there is now; it is done again below.
        if (job->outcome != BlockOutcome::NeedsInput || job->capped) return Decoded(*job);
        headNeeds_ = std::max(headNeeds_, job->dataEnd * 8);
    }
    if (!HeadReady()) return Advance::NeedsInput;
    Job job;
    Prepare(job, head_);
    job.Run();
    if (job.failure) std::rethrow_exception(job.failure);
    return Decoded(job);
}

// The head's block, decoded: written out next, or the stream's fault.
StreamDecoder::Advance StreamDecoder::Decoded(Job& job) {
    switch (job.outcome) {
    case BlockOutcome::Decoded: break;
    case BlockOutcome::Damaged: return Advance::Damaged;
    case BlockOutcome::NeedsInput:
        // All the input there is (ended_ then makes it a stream cut short), or more than a
        // block may take.
        if (job.capped && !(ended_ && job.dataEnd == EndByte())) return Advance::Damaged;
        headNeeds_ = std::max(headNeeds_, job.dataEnd * 8);
        return Advance::NeedsInput;
    }
    store_->Give(std::move(block_.bytes));
    block_ = std::move(job.block);
    block_.endBit += job.firstByte * 8;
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

}  // namespace tolvane::unpack::bzip2
