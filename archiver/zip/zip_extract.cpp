#include "archiver/zip/zip_extract.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "archiver/base/current_failure.h"
#include "archiver/base/helper_pool.h"
#include "archiver/base/password_source.h"
#include "archiver/codecs/worker_pool.h"
#include "archiver/output/open_target.h"
#include "archiver/zip/entry_decode.h"
#include "archiver/zip/entry_plan.h"
#include "archiver/zip/zip_directory.h"

namespace tolvane::archiver::zip {
namespace {

// The modification time to restore: the extra field's, else the DOS local time.
std::optional<FILETIME> ModificationTime(const ZipEntry& entry) {
    if (entry.modified) return FILETIME{static_cast<DWORD>(*entry.modified), static_cast<DWORD>(*entry.modified >> 32)};
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(1980 + (entry.dosDate >> 9));
    local.wMonth = static_cast<WORD>((entry.dosDate >> 5) & 0x0F);
    local.wDay = static_cast<WORD>(entry.dosDate & 0x1F);
    local.wHour = static_cast<WORD>(entry.dosTime >> 11);
    local.wMinute = static_cast<WORD>((entry.dosTime >> 5) & 0x3F);
    local.wSecond = static_cast<WORD>((entry.dosTime & 0x1F) * 2);
    FILETIME localTime{};
    FILETIME utc{};
    // DOS times are the writer's local time; read them as ours, as other tools do.
    if (!::SystemTimeToFileTime(&local, &localTime) || !::LocalFileTimeToFileTime(&localTime, &utc))
        return std::nullopt;
    return utc;
}

// The entry's folders exist already (made before the workers start).
void ExtractFile(const ByteRangeReader& input, const PlannedEntry& planned, const output::TargetFolder& target,
                 const ExtractOptions& options, codecs::Workspace& workspace) {
    output::SafeFileWriter file = output::OpenTargetFile(target, planned.relative, options.overwrite);
    DecodeEntryData(input, planned, workspace, file);
    const std::optional<FILETIME> modified = ModificationTime(*planned.entry);
    file.Commit(modified ? &*modified : nullptr, options.overwrite);
}

// What a wrong password that passed the check byte (1 in 256 do) or AES's check value
// (1 in 65536) makes of an entry: garbage, which breaks its method's rules, ends early or
// late, or fails the CRC or the authentication code.
bool MayBeWrongPassword(FailureKind kind) {
    switch (kind) {
    case FailureKind::Damaged:
    case FailureKind::EndsEarly:
    case FailureKind::PastDeclaredSize:
    case FailureKind::ShorterThanDeclared:
    case FailureKind::CrcMismatchDecrypted:
    case FailureKind::AuthenticationFailed: return true;
    default: return false;
    }
}

// How extracting one file went: its failure, and whether it may be the password's.
struct Outcome {
    std::optional<Failure> failure;
    bool passwordDoubted = false;
};

Outcome ExtractOne(const ByteRangeReader& input, const PlannedEntry& planned, const output::TargetFolder& target,
                   const ExtractOptions& options, codecs::Workspace& workspace, const PlannedEntry* earlierOnPath) {
    Outcome outcome;
    outcome.failure = FailureOf([&] {
        if (earlierOnPath && !options.overwrite)
            throw UnpackError({.kind = FailureKind::SamePathExtracted, .name = earlierOnPath->entry->name});
        ExtractFile(input, planned, target, options, workspace);
    });
    // Strong encryption's check (the random data's padding and the check data's CRC-32)
    // lets no wrong password through: its failures are the data's.
    outcome.passwordDoubted = outcome.failure && planned.encryption &&
                              planned.encryption->cipher.cipher != crypto::Cipher::StrongAes &&
                              MayBeWrongPassword(outcome.failure->kind);
    return outcome;
}

// Whether an entry written after files[i] went to its path: it is there to stay, since the
// last entry of a path wins.
bool LaterOnPathWritten(const Plan& plan, const std::vector<Outcome>& outcomes, size_t i) {
    for (const std::vector<size_t>& job : plan.jobs) {
        const auto at = std::find(job.begin(), job.end(), i);
        if (at == job.end()) continue;
        return std::any_of(at + 1, job.end(), [&](size_t later) { return !outcomes[later].failure; });
    }
    return false;
}

// Entries whose data failed after a password opened them get one more turn of passwords,
// that password ruled out, and are extracted again, here, one after the other: a prompt
// may come. Whatever the second turn gives is the entry's last word, so a person is asked
// once more at most; an entry no other password opens keeps its first failure.
void RetryDoubtedPasswords(const ByteRangeReader& input, Plan& plan, const output::TargetFolder& target,
                           const ExtractOptions& options, std::vector<Outcome>& outcomes) {
    PasswordSource* const passwords = options.passwords;
    // Retries are rare and short of entries to share processors with: a pool of one
    // processor starts no helpers, and the decoders decode on this thread.
    HelperPool noHelpers(1);
    std::optional<codecs::Workspace> workspace;
    for (size_t i = 0; i < plan.files.size(); ++i) {
        if (!outcomes[i].passwordDoubted || !passwords || LaterOnPathWritten(plan, outcomes, i)) continue;
        PlannedEntry& planned = plan.files[i];
        passwords->OpenedWrongly();
        std::variant<crypto::EntryKey, Locked> unlocked = Locked::NoneOpens;
        const std::optional<Failure> failure = FailureOf(
            [&] { unlocked = Unlock(input, *planned.entry, *planned.encryption, passwords, &planned.key.password); });
        if (failure || std::holds_alternative<Locked>(unlocked)) continue;
        planned.key = std::get<crypto::EntryKey>(std::move(unlocked));
        if (!workspace) workspace.emplace(noHelpers);
        outcomes[i] = ExtractOne(input, planned, target, options, *workspace, nullptr);
    }
}

// Folder times go last: writing files into a folder changes its time.
void StampFolder(const std::wstring& path, const FILETIME& modified) {
    FileHandle folder(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // A folder whose time cannot be set keeps its contents; not worth a report.
    if (folder) ::SetFileTime(folder.get(), nullptr, nullptr, &modified);
}

}  // namespace

void ExtractZip(const ByteRangeReader& input, output::TargetFolder& target, const ExtractOptions& options,
                Report& report) {
    ZipDirectory directory = ReadZipDirectory(input);
    CheckLayout(input, directory);
    for (const Failure& damage : directory.damage) report.ArchiveDamaged(damage);
    Plan plan = MakePlan(input, directory, options.passwords, report);
    const uint64_t free = target.FreeBytes();
    if (plan.totalSize > free)
        throw UnpackError({.kind = FailureKind::NotEnoughSpace, .number = plan.totalSize, .other = free});

    for (const PlannedEntry& folder : plan.folders) {
        const std::optional<Failure> failure = FailureOf([&] { target.MakeFolders(folder.relative, true); });
        if (failure) report.Failed(folder.entry->name, *failure);
    }
    // Folders are made here, one after the other, so the workers only create files.
    std::vector<Outcome> outcomes(plan.files.size());
    for (size_t i = 0; i < plan.files.size(); ++i)
        outcomes[i].failure = FailureOf([&] { target.MakeFolders(plan.files[i].relative, false); });
    codecs::ForEachInParallel(plan.jobs.size(), [&](size_t job, codecs::Workspace& workspace) {
        const PlannedEntry* written = nullptr;  // the last entry of this path extracted so far
        for (const size_t i : plan.jobs[job]) {
            if (outcomes[i].failure) continue;
            outcomes[i] = ExtractOne(input, plan.files[i], target, options, workspace, written);
            if (!outcomes[i].failure) written = &plan.files[i];
        }
    });
    RetryDoubtedPasswords(input, plan, target, options, outcomes);
    for (size_t i = 0; i < plan.files.size(); ++i) {
        if (outcomes[i].failure)
            report.Failed(plan.files[i].entry->name, *outcomes[i].failure);
        else
            ++report.extracted;
    }
    for (const PlannedEntry& folder : plan.folders) {
        const std::optional<FILETIME> modified = ModificationTime(*folder.entry);
        if (modified && output::KindAt(target.Resolve(folder.relative)) == output::PathKind::Folder)
            StampFolder(target.Resolve(folder.relative), *modified);
    }
}

}  // namespace tolvane::archiver::zip
