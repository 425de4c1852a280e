#pragma once
// What extracting one input did: how many files it wrote and every problem, in the order
// met. Problems are records (which entry, what kind, what went wrong, as data) so that each
// front end words and places them as it needs: a box, standard error or a report window.

#include <string>
#include <vector>

#include "archiver/base/password_source.h"
#include "archiver/base/unpack_error.h"

namespace tolvane::archiver {

// One of the files an input was joined from (Tolvane's copy of a post split over message
// files): where it lies in the input.
struct InputPart {
    uint64_t offset = 0;
    uint64_t length = 0;
};

struct ExtractOptions {
    bool overwrite = false;  // replace existing files; otherwise keep them and report
    // Where encrypted entries get their passwords; without one they are skipped.
    PasswordSource* passwords = nullptr;
    // The files the input was joined from, in order; none for an input read as one file.
    std::vector<InputPart> parts = {};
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
    Failure failure = {};  // what went wrong

    bool AboutEntry() const { return kind == ProblemKind::EntrySkipped || kind == ProblemKind::EntryFailed; }
};

// What a user can recognise a saved message by, which the name of Tolvane's temporary copy
// of it does not tell: its Subject and the names its attachments give (as they give them,
// each once: a file of many parts is one), the first few of them and how many more. The
// message reader fills it; a zip archive has none.
struct InputLabel {
    static constexpr size_t kMostNames = 20;

    std::wstring subject;
    std::vector<std::wstring> attachments;
    size_t more = 0;
};

struct Report {
    unsigned extracted = 0;
    // The input as a whole could not be used (unreadable, unknown kind, refused archive).
    bool inputRefused = false;
    std::vector<Problem> problems;
    InputLabel label;
    // For an input read as several message files (ExtractOptions::parts): the number of the
    // first message of each in the count failures name messages by, and one past the last's.
    std::vector<uint32_t> partMessages;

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
        problems.push_back({kind, entry, failure});
    }
};

}  // namespace tolvane::archiver
