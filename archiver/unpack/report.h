#pragma once
// What one unpacking run did: how many files it wrote and every problem, in the order met.
// Problems are kept as records (which entry, what kind, what went wrong) so that each
// front end words and places them as it needs: a box, standard error or a report window.

#include <string>
#include <vector>

#include "archiver/unpack/failure_text.h"

namespace tolvane::unpack {

class PasswordSource;

struct UnpackOptions {
    bool overwrite = false;  // replace existing files; otherwise keep them and report
    // Where encrypted entries get their passwords; without one they are skipped.
    PasswordSource* passwords = nullptr;
};

enum class ProblemKind {
    InputRefused,    // the input as a whole could not be used; nothing was extracted
    ArchiveDamaged,  // the archive's records are damaged, but its entries were still read
    EntrySkipped,    // an entry or block left out on purpose (its name, its kind, an existing file)
    EntryFailed,     // an entry or block that could not be extracted (damaged data, a failed write)
};

struct Problem {
    ProblemKind kind = ProblemKind::EntryFailed;
    std::wstring entry;  // the entry's or block's name as the input gives it; empty for the input as a whole
    std::wstring text;   // what went wrong, without the name
    // The same as data, for code that acts on the kind. Only the text goes over to the
    // report window.
    Failure failure = {};

    bool AboutEntry() const { return kind == ProblemKind::EntrySkipped || kind == ProblemKind::EntryFailed; }
    // "name: text" for an entry, the text alone otherwise: one line of a report.
    std::wstring Line() const {
        if (!AboutEntry()) return text;
        return (entry.empty() ? std::wstring(L"(empty name)") : entry) + L": " + text;
    }
};

struct Report {
    unsigned extracted = 0;
    // The input as a whole could not be used (unreadable, unknown kind, refused archive).
    bool inputRefused = false;
    std::vector<Problem> problems;

    void Skipped(const std::wstring& entry, const Failure& failure) { Add(ProblemKind::EntrySkipped, entry, failure); }
    void Failed(const std::wstring& entry, const Failure& failure) { Add(ProblemKind::EntryFailed, entry, failure); }
    void ArchiveDamaged(const Failure& failure) { Add(ProblemKind::ArchiveDamaged, {}, failure); }
    void Refused(const Failure& failure) {
        inputRefused = true;
        Add(ProblemKind::InputRefused, {}, failure);
    }
    bool Clean() const { return problems.empty() && !inputRefused; }

private:
    void Add(ProblemKind kind, const std::wstring& entry, const Failure& failure) {
        problems.push_back({kind, entry, TextOf(failure), failure});
    }
};

}  // namespace tolvane::unpack
