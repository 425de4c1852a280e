#pragma once
// The catcher: whatever reach a failure is caught at (an entry, a block, the input, the
// program), it is taken as data here, so every scope catches the same kinds and words
// them (or not) where it shows them.

#include <optional>

#include "archiver/base/unpack_error.h"

namespace tolvane::archiver {

// The failure being handled: call it only inside a catch block. An UnpackError gives its
// own; running out of memory and any other exception get theirs.
Failure CurrentFailure();

// Runs work and gives its failure, or nothing when it did not fail.
template <typename Work>
std::optional<Failure> FailureOf(Work&& work) {
    try {
        work();
    } catch (...) {
        return CurrentFailure();
    }
    return std::nullopt;
}

}  // namespace tolvane::archiver
