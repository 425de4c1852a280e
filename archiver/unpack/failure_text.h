#pragma once
// Every failure's wording, in one place. Code that fails throws UnpackError (unpack_error.h)
// or records a Failure; code that catches, whatever its reach (an entry, a block, the
// input, the program), asks here for the words, so a failure reads the same wherever it
// is caught and every scope catches the same kinds.

#include <optional>
#include <string>

#include "archiver/unpack/unpack_error.h"

namespace tolvane::unpack {

// The sentence for failure, without the name of the entry it is about.
std::wstring TextOf(const Failure& failure);

// The failure being handled: call it only inside a catch block. An UnpackError gives its
// own; running out of memory and any other exception get theirs.
Failure CurrentFailure();

// The words for the exception being handled: call it only inside a catch block.
std::wstring FailureText();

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

}  // namespace tolvane::unpack
