#include "archiver/codecs/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "archiver/base/helper_pool.h"

namespace tolvane::archiver::codecs {

void ForEachInParallel(size_t count, const std::function<void(size_t, Workspace&)>& work) {
    const size_t processors = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::min({processors, count, size_t{4}});
    std::atomic<size_t> next{0};
    // Declared first, so it outlasts every workspace's decoders.
    HelperPool helpers(static_cast<unsigned>(processors));
    auto worker = [&] {
        const HelperPool::Busy busy(helpers);
        Workspace workspace(helpers);
        for (size_t i = next++; i < count; i = next++) work(i, workspace);
    };
    std::vector<std::thread> workers;
    try {
        for (size_t t = 1; t < threads; ++t) workers.emplace_back(worker);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones running (and this one) do the rest.
    }
    worker();
    for (std::thread& thread : workers) thread.join();
}

}  // namespace tolvane::archiver::codecs
