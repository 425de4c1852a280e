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

// What is wrong with the archiver's own command line. The arguments at fault are named
// only when they may be repeated: not when a password is among the arguments, since one
// with a blank in it, not quoted, comes apart into pieces that read as an input or a switch.
enum class CommandLineFault {
    UnknownSwitch,        // first: the switch
    PasswordSwitchAlone,  // "-s secret": the password would be taken for the input
    MoreThanOneInput,     // first and second: the two inputs
    EmptyInputName,
    ExtractMissing,
    NoInput,
};

struct CommandLineProblem {
    CommandLineFault fault;
    std::wstring first = {};
    std::wstring second = {};

    bool operator==(const CommandLineProblem&) const = default;
};

std::wstring TextOf(const CommandLineProblem& problem);

// The report's own sentences around the failures: its heading, the count of lines a box
// leaves out, a clean run's message, and the archiver's own failure.
std::wstring ReportHeading(bool inputRefused, const std::wstring& input);
std::wstring MoreProblemsText(size_t leftOut);
std::wstring ExtractedText(size_t extracted, const std::wstring& input);
std::wstring ProgramFailedText(const Failure& failure);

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
