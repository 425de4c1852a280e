/*
 * Two buffers take turns: the caller fills one while the writer thread passes the other to the
 * sink. pending_ is the handover between them: HandOn sets it under the mutex, WriterLoop clears
 * it once the sink returns, and WaitIdle sleeps until it is null, so pieces reach the sink in
 * order and one at a time. current_ and used_ belong to the caller's thread and are used without
 * the lock. A last piece that is not full is written only by Finish.
 */
#include "archiver/write_behind.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

namespace tolvane::unpack {

WriteBehind::WriteBehind(Sink sink, size_t pieceSize, size_t slack)
    : sink_(std::move(sink)), pieceSize_(pieceSize), slack_(slack) {
    pieces_[0].reset(new char[pieceSize + slack]);
}

WriteBehind::~WriteBehind() {
    if (!writer_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    writer_.join();
}

void WriteBehind::Append(const char* data, size_t count) {
    while (count > 0) {
        // With a piece size of 100 and 90 bytes collected, a count of 25 is split into 10, which
        // fills the piece and makes Add hand it on, and 15 for the next one.
        const size_t part = std::min(count, pieceSize_ - std::min(used_, pieceSize_));
        std::memcpy(Room(), data, part);
        Add(part);
        data += part;
        count -= part;
    }
}

void WriteBehind::WaitIdle(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return pending_ == nullptr; });
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

// Gives the full piece to the writer thread, started on the first call, and goes on in
// the other piece once the writer is done with it.
void WriteBehind::HandOn() {
    if (!writer_.joinable()) {
        try {
            pieces_[1].reset(new char[pieceSize_ + slack_]);
            writer_ = std::thread(&WriteBehind::WriterLoop, this);
        } catch (const std::system_error&) {
            // No thread to be had: write on this one.
            sink_(pieces_[current_].get(), used_);
            // writer_ is still not joinable, so the next full piece tries to start the thread
            // again.
            used_ = 0;
            return;
        }
    }
    {
        std::unique_lock lock(mutex_);
        // The piece filled next is the one the writer may still be reading, so this wait must come
        // before the switch.
        WaitIdle(lock);
        pending_ = pieces_[current_].get();
        pendingCount_ = used_;
    }
    changed_.notify_all();
    current_ ^= 1;
    used_ = 0;
}

void WriteBehind::Finish() {
    if (writer_.joinable()) {
        std::unique_lock lock(mutex_);
        WaitIdle(lock);
    }
    if (used_ > 0) sink_(pieces_[current_].get(), used_);
    used_ = 0;
}

void WriteBehind::WriterLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ != nullptr || stop_; });
        // stop_ is looked at first, so a piece handed over but not yet begun is dropped.
        if (stop_) return;
        const char* data = pending_;
        const size_t count = pendingCount_;
        lock.unlock();
        std::exception_ptr error;
        try {
            sink_(data, count);
        } catch (...) {
            // An exception leaving the thread function would end the process, so it is kept for
            // WaitIdle to rethrow on the caller's thread.
            error = std::current_exception();
        }
        lock.lock();
        if (error && !error_) error_ = error;
        // Cleared only after the sink is done with the bytes, and under the same lock as error_,
        // so a woken caller sees both.
        pending_ = nullptr;
        changed_.notify_all();
    }
}

}  // namespace tolvane::unpack
