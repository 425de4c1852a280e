/*
 * Runs submitted tasks on helper threads, or on the thread that needs the result when no helper
 * has begun them. One mutex guards the queue, the task states and the counts, but is let go while
 * a task runs. Submit queues; Serve, the loop of each helper, takes from the front; Complete and
 * Withdraw take back what is still queued.
 */
#include "archiver/base/helper_pool.h"

#include <algorithm>
#include <system_error>

namespace tolvane::archiver {

// At least 1: with 0, Serve's test busy_ < processors_ could never hold.
HelperPool::HelperPool(unsigned processors) : processors_(std::max(1u, processors)) {}

HelperPool::~HelperPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
}

HelperPool::Busy::Busy(HelperPool& pool) : pool_(pool) {
    std::lock_guard lock(pool_.mutex_);
    ++pool_.busy_;
}

HelperPool::Busy::~Busy() {
    {
        std::lock_guard lock(pool_.mutex_);
        --pool_.busy_;
    }
    pool_.work_.notify_one();
}

void HelperPool::Submit(std::shared_ptr<HelperTask> task) {
    bool startHelper = false;
    {
        std::lock_guard lock(mutex_);
        // Queued first: should that throw, the task stays unsubmitted, its owner's to run.
        queue_.push_back(std::move(task));
        queue_.back()->state_ = HelperTask::State::Queued;
        startHelper = waiting_ == 0 && helpers_.size() < processors_ && !stopping_;
        if (startHelper) {
            try {
                helpers_.emplace_back([this] { Serve(); });
            } catch (const std::system_error&) {
                // No thread to be had: the owners run their tasks themselves.
            }
        }
    }
    if (!startHelper) work_.notify_one();
}

bool HelperPool::TakeBack(HelperTask& task) {
    if (task.state_ != HelperTask::State::Queued) return false;
    const auto at =
        std::find_if(queue_.begin(), queue_.end(), [&](const auto& queued) { return queued.get() == &task; });
    // Always found: a task is Queued only while it is in the queue, as both change under one hold
    // of the lock.
    queue_.erase(at);
    task.state_ = HelperTask::State::Unsubmitted;
    return true;
}

void HelperPool::Complete(HelperTask& task) {
    std::unique_lock lock(mutex_);
    if (TakeBack(task) || task.state_ == HelperTask::State::Unsubmitted) {
        lock.unlock();
        task.Run();
        lock.lock();
        task.state_ = HelperTask::State::Done;
        return;
    }
    if (task.state_ == HelperTask::State::Done) return;
    // A helper has it: this thread's processor is free while it waits.
    --busy_;
    work_.notify_one();
    done_.wait(lock, [&] { return task.state_ == HelperTask::State::Done; });
    // Taken back without asking for room, so busy_ can pass processors_ for a while (3 of 2 if a
    // helper took the place given up); helpers then start nothing until it falls below.
    ++busy_;
}

void HelperPool::Withdraw(HelperTask& task) {
    std::lock_guard lock(mutex_);
    TakeBack(task);
}

void HelperPool::Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++waiting_;
        work_.wait(lock, [&] { return stopping_ || (!queue_.empty() && busy_ < processors_); });
        --waiting_;
        if (stopping_) return;
        // This reference keeps the task alive through Run, even if its owner withdraws and lets go
        // of it.
        std::shared_ptr<HelperTask> task = std::move(queue_.front());
        queue_.pop_front();
        task->state_ = HelperTask::State::Running;
        ++busy_;
        lock.unlock();
        task->Run();
        lock.lock();
        task->state_ = HelperTask::State::Done;
        --busy_;
        // All are woken, since owners waiting for different tasks share done_.
        done_.notify_all();
    }
}

}  // namespace tolvane::archiver
