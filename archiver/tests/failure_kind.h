#pragma once
// Tests compare failures by kind, never by their sentences: the kind an action throws, and
// gtest printing a kind with its sentence so that a mismatch reads (failure_kind.cpp; the
// host build, without the Windows side's sentences, prints the kind's number).

#include <functional>
#include <optional>
#include <ostream>

#include "archiver/base/unpack_error.h"

namespace tolvane::archiver {

void PrintTo(FailureKind kind, std::ostream* out);
void PrintTo(const Failure& failure, std::ostream* out);

namespace testing {

// The kind of the UnpackError work throws; nothing when it throws none.
inline std::optional<FailureKind> KindThrownBy(const std::function<void()>& work) {
    try {
        work();
    } catch (const UnpackError& error) {
        return error.kind();
    }
    return std::nullopt;
}

}  // namespace testing
}  // namespace tolvane::archiver
