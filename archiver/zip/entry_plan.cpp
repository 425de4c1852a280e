/*
 * Walks the directory once, passing each entry through a row of tests: link, name, folder,
 * encryption, method, password. The first test an entry fails sends it to the report and the walk
 * goes on; only a cancelled prompt ends it. What passes all of them becomes a planned file, and
 * JobsByPath then groups and orders the files. Planned entries point into the directory, so it
 * must outlive the plan and its entries must not move.
 */
#include "archiver/zip/entry_plan.h"

#include <algorithm>
#include <map>
#include <variant>

#include "archiver/base/current_failure.h"
#include "archiver/output/entry_name.h"
#include "archiver/output/path_key.h"
#include "archiver/zip/keys_ahead.h"

namespace tolvane::archiver::zip {
namespace {

// Groups the files by the path Windows makes of them: names equal but for letter case
// (or for "/" against "\", or "." parts, which the name rule already removed) are one file.
std::vector<std::vector<size_t>> JobsByPath(const std::vector<PlannedEntry>& files) {
    std::vector<std::vector<size_t>> jobs;
    std::map<std::wstring, size_t> jobOfPath;
    for (size_t i = 0; i < files.size(); ++i) {
        // The index offered is that of the list about to be added; a path seen before keeps its
        // old one. Files going to a, b and A give the lists {0, 2} and {1}.
        const auto [at, added] = jobOfPath.try_emplace(output::PathKey(files[i].relative), jobs.size());
        if (added) jobs.emplace_back();
        jobs[at->second].push_back(i);
    }
    // The largest first: a big entry taken up last would keep one worker busy long after
    // the others have run out of work.
    std::vector<uint64_t> weight(jobs.size());
    // Halving each size before adding keeps the sum for one entry within 64 bits. The weight
    // decides only the order of the jobs.
    for (size_t job = 0; job < jobs.size(); ++job)
        for (const size_t i : jobs[job])
            weight[job] += files[i].entry->compressedSize / 2 + files[i].entry->uncompressedSize / 2;
    std::vector<size_t> order(jobs.size());
    for (size_t job = 0; job < jobs.size(); ++job) order[job] = job;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return weight[a] > weight[b]; });
    std::vector<std::vector<size_t>> sorted;
    sorted.reserve(jobs.size());
    for (const size_t job : order) sorted.push_back(std::move(jobs[job]));
    return sorted;
}

}  // namespace

Plan MakePlan(const ByteRangeReader& input, const ZipDirectory& directory, PasswordSource* passwords, Report& report) {
    Plan plan;
    std::vector<const ZipEntry*> files;
    for (const ZipEntry& entry : directory.entries)
        if (!entry.IsSymbolicLink() && !entry.IsFolder()) files.push_back(&entry);
    // Links and folders are left out because they never reach Unlock. The rest must be the very
    // objects walked below, since answers are looked up by the entry's address.
    KeysAhead ahead(files);
    for (const ZipEntry& entry : directory.entries) {
        if (entry.IsSymbolicLink()) {
            report.Skipped(entry.name, {.kind = FailureKind::SymbolicLink});
            continue;
        }
        const output::CheckedName checked = output::CheckEntryName(entry.name);
        if (checked.problem != output::NameProblem::None) {
            report.Skipped(entry.name,
                           {.kind = FailureKind::EntryNameRefused, .number = static_cast<uint64_t>(checked.problem)});
            continue;
        }
        if (entry.IsFolder()) {
            plan.folders.push_back({&entry, checked.relative});
            continue;
        }
        std::optional<EntryEncryption> encryption;
        if (entry.IsEncrypted()) {
            const std::variant<EntryEncryption, Locked> found = EncryptionOf(entry);
            if (const Locked* locked = std::get_if<Locked>(&found)) {
                report.Skipped(entry.name, {.kind = LockedFailure(*locked)});
                continue;
            }
            encryption = std::get<EntryEncryption>(found);
        }
        // An AES entry has 99 as its header's method, so the one to decode with comes from its
        // encryption. Looking it up before unlocking avoids asking for a password to an entry that
        // could not be decoded.
        const uint16_t methodNumber = encryption ? encryption->method : entry.method;
        const codecs::Method* method = codecs::FindMethod(methodNumber);
        if (!method) {
            report.Skipped(entry.name, {.kind = FailureKind::UnsupportedMethod, .number = methodNumber});
            continue;
        }
        crypto::EntryKey key;
        if (encryption) {
            std::variant<crypto::EntryKey, Locked> unlocked = Locked::NoneOpens;
            // An unreadable encryption header or a failing cipher call costs this entry alone.
            const std::optional<Failure> failure =
                FailureOf([&] { unlocked = Unlock(input, entry, *encryption, passwords, nullptr, &ahead); });
            if (failure) {
                report.Failed(entry.name, *failure);
                continue;
            }
            if (const Locked* locked = std::get_if<Locked>(&unlocked)) {
                // Thrown outside FailureOf, so that a cancel leaves MakePlan instead of being
                // reported as this entry's failure.
                if (*locked == Locked::Cancelled) throw UnpackError(FailureKind::PromptCancelled);
                report.Skipped(entry.name, {.kind = LockedFailure(*locked)});
                continue;
            }
            key = std::get<crypto::EntryKey>(std::move(unlocked));
            // Must come before key is moved into the plan, as it reads the password from it.
            // KeysAhead holds AES entries only.
            if (encryption->cipher.cipher == crypto::Cipher::Aes) ahead.CheckAfter(input, entry, key.password);
        }
        plan.files.push_back({&entry, checked.relative, method, encryption, std::move(key)});
        // Declared sizes come from the archive and may be absurd, so the total stops at UINT64_MAX
        // rather than wrapping to a small number.
        plan.totalSize =
            entry.uncompressedSize > UINT64_MAX - plan.totalSize ? UINT64_MAX : plan.totalSize + entry.uncompressedSize;
    }
    plan.jobs = JobsByPath(plan.files);
    return plan;
}

}  // namespace tolvane::archiver::zip
