#pragma once
// Threads that take work a decoder splits off one entry (a bzip2 stream's blocks), run only
// on processors the entries leave idle. Entry workers count as busy while they work, and a
// helper starts a task only while fewer threads are busy than there are processors: entries
// decoded side by side keep every processor to themselves, and a large entry decoded alone
// (or the last one left) gets the processors the others gave back. A task no helper has
// started yet is taken back by the thread that needs it and run there.
// Portable C++: the decoders that use it are built for the host too.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvane::archiver {

class HelperTask {
public:
    virtual ~HelperTask() = default;
    // Runs on a helper or on the thread that takes the task back. Must not throw.
    virtual void Run() = 0;

private:
    friend class HelperPool;
    enum class State { Unsubmitted, Queued, Running, Done };
    State state_ = State::Unsubmitted;
};

class HelperPool {
public:
    // processors: how many threads may be busy at once, entry workers and helpers together.
    // Helpers are started when tasks come and none is free, up to that many.
    explicit HelperPool(unsigned processors);
    HelperPool(const HelperPool&) = delete;
    HelperPool& operator=(const HelperPool&) = delete;
    // Lets running tasks finish; queued ones stay queued for their owners to take back.
    ~HelperPool();

    unsigned processors() const { return processors_; }

    // The thread that makes one counts as busy until it goes. Complete expects its caller
    // to be counted so: it gives the processor up while it waits.
    class Busy {
    public:
        explicit Busy(HelperPool& pool);
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
        ~Busy();

    private:
        HelperPool& pool_;
    };

    // Queues the task for a helper. The pool keeps it alive until it has run.
    void Submit(std::shared_ptr<HelperTask> task);
    // Returns once the task has run: run here if no helper has started it, else waited for.
    void Complete(HelperTask& task);
    // Drops the task if no helper has started it; one already running finishes unwatched.
    void Withdraw(HelperTask& task);

private:
    void Serve();
    // Removes a queued task from the queue (the lock held); false when it was not queued.
    bool TakeBack(HelperTask& task);

    const unsigned processors_;
    std::mutex mutex_;
    std::condition_variable work_;  // a task was queued, or a processor came free
    std::condition_variable done_;  // a helper finished a task
    std::deque<std::shared_ptr<HelperTask>> queue_;
    std::vector<std::thread> helpers_;
    unsigned busy_ = 0;         // entry workers working and helpers running tasks
    unsigned waiting_ = 0;      // helpers with nothing to do
    bool stopping_ = false;
};

}  // namespace tolvane::archiver
