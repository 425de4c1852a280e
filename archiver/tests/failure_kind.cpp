/*
 * Prints a failure for gtest as its kind's number and that kind's sentence, worded without
 * arguments; the printer for a whole Failure then appends name, numbers and code.
 */
#include "archiver/tests/failure_kind.h"

#include "archiver/program/failure_text.h"
#include "common/utf8.h"

namespace tolvane::archiver {

void PrintTo(FailureKind kind, std::ostream* out) {
    *out << static_cast<int>(kind) << " (\"" << Utf8(program::TextOf({.kind = kind})) << "\")";
}

void PrintTo(const Failure& failure, std::ostream* out) {
    PrintTo(failure.kind, out);
    *out << " name \"" << Utf8(failure.name) << "\" number " << failure.number << " other " << failure.other << " code "
         << failure.code;
}
}  // namespace tolvane::archiver
