// The helper pool shares the processors with the entry workers: a helper starts a task only
// on a processor no worker is using, the worker that needs a task nobody started runs it
// itself, and a worker waiting for a helper lends its processor meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "archiver/base/helper_pool.h"

namespace tolvane::archiver {
namespace {

// Generous: a helper that never comes fails the test instead of hanging it.
constexpr auto kPatience = std::chrono::seconds(60);

// A task that notes the thread it ran on and can be held until let go.
class Task final : public HelperTask {
public:
    explicit Task(std::function<void()> body = {}) : body_(std::move(body)) {}

    void Run() override {
        std::unique_lock lock(mutex_);
        thread_ = std::this_thread::get_id();
        started_ = true;
        changed_.notify_all();
        if (held_) heldTooLong_ = !changed_.wait_for(lock, kPatience, [&] { return !held_; });
        lock.unlock();
        if (body_) body_();
    }

    void Hold() { held_ = true; }
    void LetGo() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    bool WaitUntilStarted() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return started_; });
    }
    std::thread::id thread() {
        std::lock_guard lock(mutex_);
        return thread_;
    }
    bool heldTooLong() {
        std::lock_guard lock(mutex_);
        return heldTooLong_;
    }

private:
    std::function<void()> body_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread::id thread_;
    bool started_ = false;
    bool held_ = false;
    bool heldTooLong_ = false;
};

TEST(HelperPoolTest, HelpersUseOnlyProcessorsTheWorkersLeave) {
    HelperPool pool(2);
    const HelperPool::Busy worker(pool);  // this thread: one of the two processors
    const std::thread::id here = std::this_thread::get_id();

    // The other processor is free: a helper takes the task.
    const auto first = std::make_shared<Task>();
    first->Hold();
    pool.Submit(first);
    ASSERT_TRUE(first->WaitUntilStarted());
    EXPECT_NE(first->thread(), here);

    // Both are busy now: nobody starts the next task, and its owner runs it.
    const auto second = std::make_shared<Task>();
    pool.Submit(second);
    pool.Complete(*second);
    EXPECT_EQ(second->thread(), here);

    // Waiting for the first task, this thread lends its processor: a task queued before
    // the wait runs on a helper then, and lets the first task finish.
    const auto third = std::make_shared<Task>([&] { first->LetGo(); });
    pool.Submit(third);
    pool.Complete(*first);
    EXPECT_FALSE(first->heldTooLong());
    pool.Complete(*third);
    EXPECT_NE(third->thread(), here);
}

}  // namespace
}  // namespace tolvane::archiver
