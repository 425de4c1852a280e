#pragma once
// A bzip2 stream (zip's method 12): a 4-byte header, blocks, and an end signature with the
// CRC of the blocks' CRCs. Blocks ahead of the one being written out are found by their
// signatures and handed to helper threads (unpack/helper_pool.h) to decode side by side. A
// signature may also turn up by chance inside compressed data: a place is taken for a block
// only once the block before it ends exactly there, so such a match costs at most a wasted
// decode. Blocks are written out in order, undoing the run-length step, and each block's
// CRC and the stream's are checked as libbz2 checks them.
// One stream per entry, as zip writers store it: the entry ends with the end signature, and
// whatever follows it is left unread (as the libbz2-based reader before this one left it).
// Memory stays bounded: the compressed bytes held run from the block being written to a few
// blocks ahead, and at most sixteen blocks are decoded ahead of it, up to four to a job.
// Portable C++: no window headers.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>

#include "archiver/codecs/bzip2_block.h"

namespace tolvane::archiver {
class HelperPool;
}  // namespace tolvane::archiver

namespace tolvane::archiver::codecs::bzip2 {

enum class StreamStatus { Going, Finished, Damaged, EndsEarly };

struct StreamStep {
    size_t consumed = 0;
    size_t produced = 0;
    StreamStatus status = StreamStatus::Going;
};

class StreamDecoder {
public:
    StreamDecoder();
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Begins a stream. helpers: threads to decode blocks ahead on, or none to decode them
    // one after the other on the calling thread. They must serve until the stream has
    // finished or failed, or until the next Start.
    void Start(HelperPool* helpers);
    // As Decoder::Decode, but a fault is a status, not an exception. Throws std::bad_alloc.
    StreamStep Decode(std::span<const uint8_t> input, bool inputEnds, std::span<uint8_t> output);

private:
    struct Window;
    struct Part;
    struct Job;
    struct Store;
    struct Candidate {
        uint64_t bit;
        bool end;  // the end signature, else a block's
        std::shared_ptr<Job> job;
        unsigned part = 0;  // of the job
    };
    enum class Phase { Header, Head, Writing, Done };
    static std::shared_ptr<Store> ProcessStore();
    enum class Advance { Moved, NeedsInput, Finished, Damaged };

    uint64_t EndByte() const { return windowStart_ + filled_; }
    bool ByteAt(uint64_t bit, uint8_t& value) const;
    void Take(std::span<const uint8_t> input);
    void Scan();
    void Dispatch();
    std::shared_ptr<Job> NewJob();
    void AddPart(Job& job, uint64_t bit, unsigned index) const;
    bool Ready(size_t candidate) const;
    void AddFollowing(Job& job, const std::shared_ptr<Job>& shared, size_t next);
    void Finish(Job& job);
    void MoveHead(uint64_t bit);
    bool HeadReady() const;
    Advance ReadHeader();
    Advance AtHead();
    Advance Decoded(Part& part);
    size_t Write(std::span<uint8_t> output);
    bool FinishBlock();
    void Drop();
    StreamStep End(StreamStep step, StreamStatus status);

    HelperPool* helpers_ = nullptr;
    size_t jobsAhead_ = 0;
    size_t together_ = 1;  // blocks to a job
    size_t aheadLimit_ = 0;
    std::shared_ptr<Store> store_;
    std::shared_ptr<Window> window_;
    bool windowShared_ = false;  // a job holds window_: it is never written below filled_ again
    uint64_t windowStart_ = 0;   // the stream's byte at window_'s start
    size_t filled_ = 0;
    bool ended_ = false;         // all of the input is in the window
    bool needsInput_ = false;    // the head cannot move without more

    Phase phase_ = Phase::Header;
    StreamStatus outcome_ = StreamStatus::Going;
    unsigned level_ = 0;
    uint64_t head_ = 0;       // the stream's bit where the next signature starts
    uint64_t headNeeds_ = 0;  // decode the head's block once a signature at or past this is in
    uint32_t combinedCrc_ = 0;
    uint64_t scanned_ = 0;    // the stream's byte to look for signatures from
    std::deque<Candidate> candidates_;  // past the head, in order
    std::shared_ptr<Job> headJob_;      // the head's block, if it was asked for ahead
    unsigned headPart_ = 0;

    // The block being written out.
    SortedBlock block_;
    size_t written_ = 0;     // of block_.bytes
    unsigned repeats_ = 0;   // the same byte written this many times in a row (a fifth is a count)
    uint8_t last_ = 0;
    size_t pending_ = 0;     // copies of last_ still to write
    uint32_t crc_ = 0;
};

}  // namespace tolvane::archiver::codecs::bzip2
