#include "archiver/unpack/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace tolvane::unpack {

void ForEachInParallel(size_t count, const std::function<void(size_t, Workspace&)>& work) {
    const size_t processors = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::min({processors, count, size_t{4}});
    std::atomic<size_t> next{0};
    auto worker = [&] {
        Workspace workspace;
        for (size_t i = next++; i < count; i = next++) work(i, workspace);
    };
    std::vector<std::thread> helpers;
    try {
        for (size_t t = 1; t < threads; ++t) helpers.emplace_back(worker);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones running (and this one) do the rest.
    }
    worker();
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace tolvane::unpack
