#pragma once
// Unpacking side by side: decoding is CPU-bound, so entries go to as many threads as there
// are processors (a few at most), each with a workspace of its own. Processors the entries
// leave idle (fewer entries than processors, or the last large one) go to helpers that
// decode parts of one entry (unpack/helper_pool.h).

#include <cstddef>
#include <functional>

#include "archiver/codecs/workspace.h"

namespace tolvane::archiver::codecs {

// Runs work(0, ...) .. work(count - 1, ...) on a few threads, one index at a time, and
// returns when all are done. Each thread passes work its own workspace every time (it
// allocates nothing until work asks). work must not throw.
void ForEachInParallel(size_t count, const std::function<void(size_t, Workspace&)>& work);

}  // namespace tolvane::archiver::codecs
