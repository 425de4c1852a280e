// gtest's printing of failures on the host build, where the sentences (failure_text.cpp,
// Windows') are not: the kind's number and the arguments.
#include "archiver/tests/failure_kind.h"

namespace tolvane::archiver {

void PrintTo(FailureKind kind, std::ostream* out) { *out << "failure kind " << static_cast<int>(kind); }

void PrintTo(const Failure& failure, std::ostream* out) {
    PrintTo(failure.kind, out);
    *out << " number " << failure.number << " other " << failure.other << " code " << failure.code;
}

}  // namespace tolvane::archiver
