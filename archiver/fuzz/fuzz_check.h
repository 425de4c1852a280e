#pragma once
// A fuzz target's own check: a broken expectation is a finding, reported with its reason
// and ended by abort so libFuzzer saves the input that broke it.

#include <cstdio>
#include <cstdlib>

namespace tolvane::archiver::fuzz {

inline void Check(bool holds, const char* expectation) {
    if (holds) return;
    std::fprintf(stderr, "fuzz finding: %s\n", expectation);
    std::abort();
}

}  // namespace tolvane::archiver::fuzz
