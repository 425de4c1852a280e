#pragma once
// Collects output bytes in large pieces and writes each full piece on a thread of its own
// while the next one fills, so the writing (page allocation and copying in the kernel)
// overlaps the work that makes the bytes. Output that fits in one piece is written on the
// caller's thread and starts no thread. Buffers are uninitialised: small output touches
// only the pages it fills.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tolvane::unpack {

class WriteBehind {
public:
    // Receives each piece in order; may throw, and the error reaches the caller at its next
    // Add or at Finish.
    using Sink = std::function<void(const char* data, size_t count)>;

    // pieceSize: bytes a piece holds before it is handed on; slack: the most that Room may
    // be asked to take beyond a piece.
    WriteBehind(Sink sink, size_t pieceSize, size_t slack);
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;
    // Waits for a write in progress; what is not finished is dropped.
    ~WriteBehind();

    // Room for up to slack bytes after the ones collected; Add(count) keeps count of them.
    char* Room() { return pieces_[current_].get() + used_; }
    void Add(size_t count) {
        used_ += count;
        if (used_ >= pieceSize_) HandOn();
    }
    void Append(const char* data, size_t count);

    // Writes what is collected and waits until every piece is written; throws the first
    // error of the sink.
    void Finish();

private:
    void HandOn();
    void WaitIdle(std::unique_lock<std::mutex>& lock);
    void WriterLoop();

    Sink sink_;
    const size_t pieceSize_;
    const size_t slack_;
    std::unique_ptr<char[]> pieces_[2];
    int current_ = 0;
    size_t used_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    const char* pending_ = nullptr;  // a piece the writer has yet to finish
    size_t pendingCount_ = 0;
    bool stop_ = false;
    std::exception_ptr error_;
    std::thread writer_;
};

}  // namespace tolvane::unpack
