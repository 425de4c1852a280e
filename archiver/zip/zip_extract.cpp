#include "archiver/zip/zip_extract.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "archiver/output/checked_writer.h"
#include "archiver/codecs/methods.h"
#include "archiver/zip/decode_entry.h"
#include "archiver/zip/entry_bytes.h"
#include "archiver/output/entry_name.h"
#include "archiver/unpack/failure_text.h"
#include "archiver/output/open_target.h"
#include "archiver/unpack/unpack_error.h"
#include "archiver/unpack/worker_pool.h"
#include "archiver/zip/zip_directory.h"
#include "archiver/zip/entry_unlock.h"
#include "archiver/password/password_source.h"

namespace tolvane::unpack {
namespace {

struct PlannedEntry {
    const ZipEntry* entry;
    std::wstring relative;
    const Method* method = nullptr;  // for files
    std::optional<EntryEncryption> encryption = std::nullopt;
    EntryKey key = {};  // what opened an encrypted entry
};

struct Plan {
    std::vector<PlannedEntry> folders;
    std::vector<PlannedEntry> files;  // in the directory's order
    // Indexes into files, one list per path the files go to, each in the directory's
    // order: entries bound for one path are written one after the other by one worker,
    // so the last of them wins, as when Info-ZIP's unzip -o writes them in turn. The lists
    // themselves go largest first.
    std::vector<std::vector<size_t>> jobs;
    uint64_t totalSize = 0;
};

// Groups the files by the path Windows makes of them: names equal but for letter case
// (or for "/" against "\", or "." parts, which the name rule already removed) are one file.
std::vector<std::vector<size_t>> JobsByPath(const std::vector<PlannedEntry>& files) {
    std::vector<std::vector<size_t>> jobs;
    std::map<std::wstring, size_t> jobOfPath;
    for (size_t i = 0; i < files.size(); ++i) {
        const auto [at, added] = jobOfPath.try_emplace(PathKey(files[i].relative), jobs.size());
        if (added) jobs.emplace_back();
        jobs[at->second].push_back(i);
    }
    // The largest first: a big entry taken up last would keep one worker busy long after
    // the others have run out of work.
    std::vector<uint64_t> weight(jobs.size());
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

// Sorts the entries into folders to make and files to write, reporting the ones that are
// skipped and why. Nothing is written here.
// Encrypted entries are unlocked here, one after the other, so a prompt comes before any
// file is written and a cancel leaves nothing behind.
Plan MakePlan(const InputFile& input, const ZipDirectory& directory, PasswordSource* passwords, Report& report) {
    Plan plan;
    std::vector<const ZipEntry*> files;
    for (const ZipEntry& entry : directory.entries)
        if (!entry.IsSymbolicLink() && !entry.IsFolder()) files.push_back(&entry);
    KeysAhead ahead(files);
    for (const ZipEntry& entry : directory.entries) {
        if (entry.IsSymbolicLink()) {
            report.Skipped(entry.name, L"is a symbolic link; not extracted");
            continue;
        }
        const CheckedName checked = CheckEntryName(entry.name);
        if (checked.problem != NameProblem::None) {
            report.Skipped(entry.name, DescribeNameProblem(checked.problem) + L"; not extracted");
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
                report.Skipped(entry.name, LockedText(*locked));
                continue;
            }
            encryption = std::get<EntryEncryption>(found);
        }
        const uint16_t methodNumber = encryption ? encryption->method : entry.method;
        const Method* method = FindMethod(methodNumber);
        if (!method) {
            report.Skipped(entry.name, UnsupportedMethodText(methodNumber));
            continue;
        }
        EntryKey key;
        if (encryption) {
            std::variant<EntryKey, Locked> unlocked = Locked::NoneOpens;
            const std::wstring failure =
                FailureOf([&] { unlocked = Unlock(input, entry, *encryption, passwords, nullptr, &ahead); });
            if (!failure.empty()) {
                report.Failed(entry.name, failure);
                continue;
            }
            if (const Locked* locked = std::get_if<Locked>(&unlocked)) {
                if (*locked == Locked::Cancelled) throw PromptCancelled();
                report.Skipped(entry.name, LockedText(*locked));
                continue;
            }
            key = std::get<EntryKey>(std::move(unlocked));
        }
        plan.files.push_back({&entry, checked.relative, method, encryption, std::move(key)});
        plan.totalSize = entry.uncompressedSize > UINT64_MAX - plan.totalSize ? UINT64_MAX
                                                                               : plan.totalSize + entry.uncompressedSize;
    }
    plan.jobs = JobsByPath(plan.files);
    return plan;
}

// The entry's folders exist already (made before the workers start).
void ExtractFile(const InputFile& input, const PlannedEntry& planned, const TargetFolder& target,
                 const UnpackOptions& options, Workspace& workspace) {
    const ZipEntry& entry = *planned.entry;
    SafeFileWriter file = OpenTargetFile(target, planned.relative, options.overwrite);
    Decoder& decoder = workspace.DecoderFor(*planned.method);
    decoder.Start({entry.uncompressedSize, entry.flags});
    EntryBytes bytes(input, entry.dataOffset, entry.compressedSize);
    const std::unique_ptr<ByteSource> decrypted =
        planned.encryption ? MakeDecryptor(bytes, planned.encryption->cipher, planned.key) : nullptr;
    ByteSource& source = decrypted ? *decrypted : bytes;
    CheckedWriter out(file, workspace.output(), entry.uncompressedSize);
    DecodeEntry(source, decoder, workspace.input(), out);
    // A source that authenticates its data says so before the CRC is judged: its word is
    // the more precise one.
    source.CheckEnd();
    if (!planned.encryption)
        out.Finish(entry.crc);
    else if (planned.encryption->crcChecked)
        out.Finish(entry.crc, DataFault::CrcMismatchDecrypted);  // a wrong password passes the check byte 1 time in 256
    else
        out.Finish(std::nullopt);
    const std::optional<FILETIME> modified = entry.ModificationTime();
    file.Commit(modified ? &*modified : nullptr, options.overwrite);
}

// What a wrong password that passed the check byte (1 in 256 do) or AES's check value
// (1 in 65536) makes of an entry: garbage, which breaks its method's rules, ends early or
// late, or fails the CRC or the authentication code.
bool MayBeWrongPassword(DataFault fault) {
    switch (fault) {
    case DataFault::Damaged:
    case DataFault::EndsEarly:
    case DataFault::PastDeclaredSize:
    case DataFault::ShorterThanDeclared:
    case DataFault::CrcMismatchDecrypted:
    case DataFault::AuthenticationFailed: return true;
    default: return false;
    }
}

// How extracting one file went: a failure's text, and whether it may be the password's.
struct Outcome {
    std::optional<std::wstring> failure;
    bool passwordDoubted = false;
};

Outcome ExtractOne(const InputFile& input, const PlannedEntry& planned, const TargetFolder& target,
                   const UnpackOptions& options, Workspace& workspace, const PlannedEntry* earlierOnPath) {
    Outcome outcome;
    std::wstring failure = FailureOf([&] {
        if (earlierOnPath && !options.overwrite)
            throw UnpackError(L"the entry " + earlierOnPath->entry->name +
                              L" was extracted to the same path; not overwritten");
        try {
            ExtractFile(input, planned, target, options, workspace);
        } catch (const DataFaultError& error) {
            // Strong encryption's check (the random data's padding and the check data's
            // CRC-32) lets no wrong password through: its failures are the data's.
            outcome.passwordDoubted = planned.encryption && planned.encryption->cipher.cipher != Cipher::StrongAes &&
                                      MayBeWrongPassword(error.fault());
            throw;
        }
    });
    if (!failure.empty()) outcome.failure = std::move(failure);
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
void RetryDoubtedPasswords(const InputFile& input, Plan& plan, const TargetFolder& target, const UnpackOptions& options,
                           std::vector<Outcome>& outcomes) {
    PasswordSource* const passwords = options.passwords;
    std::optional<Workspace> workspace;
    for (size_t i = 0; i < plan.files.size(); ++i) {
        if (!outcomes[i].passwordDoubted || !passwords || LaterOnPathWritten(plan, outcomes, i)) continue;
        PlannedEntry& planned = plan.files[i];
        passwords->OpenedWrongly();
        std::variant<EntryKey, Locked> unlocked = Locked::NoneOpens;
        const std::wstring failure = FailureOf(
            [&] { unlocked = Unlock(input, *planned.entry, *planned.encryption, passwords, &planned.key.password); });
        if (!failure.empty() || std::holds_alternative<Locked>(unlocked)) continue;
        planned.key = std::get<EntryKey>(std::move(unlocked));
        if (!workspace) workspace.emplace();
        outcomes[i] = ExtractOne(input, planned, target, options, *workspace, nullptr);
    }
}

// Folder times go last: writing files into a folder changes its time.
void StampFolder(const std::wstring& path, const FILETIME& modified) {
    FileHandle folder(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // A folder whose time cannot be set keeps its contents; not worth a report.
    if (folder) ::SetFileTime(folder.get(), nullptr, nullptr, &modified);
}

std::wstring SizeText(uint64_t bytes) { return std::to_wstring(bytes) + L" bytes"; }

}  // namespace

void ExtractZip(const InputFile& input, TargetFolder& target, const UnpackOptions& options, Report& report) {
    ZipDirectory directory = ReadZipDirectory(input);
    CheckLayout(input, directory);
    for (const std::wstring& damage : directory.damage) report.ArchiveDamaged(damage);
    Plan plan = MakePlan(input, directory, options.passwords, report);
    const uint64_t free = target.FreeBytes();
    if (plan.totalSize > free)
        throw UnpackError(L"its contents need " + SizeText(plan.totalSize) + L" but the target folder's drive has only " +
                          SizeText(free) + L" free; nothing extracted");

    for (const PlannedEntry& folder : plan.folders) {
        const std::wstring failure = FailureOf([&] { target.MakeFolders(folder.relative, true); });
        if (!failure.empty()) report.Failed(folder.entry->name, failure);
    }
    // Folders are made here, one after the other, so the workers only create files.
    std::vector<Outcome> outcomes(plan.files.size());
    for (size_t i = 0; i < plan.files.size(); ++i) {
        std::wstring failure = FailureOf([&] { target.MakeFolders(plan.files[i].relative, false); });
        if (!failure.empty()) outcomes[i].failure = std::move(failure);
    }
    ForEachInParallel(plan.jobs.size(), [&](size_t job, Workspace& workspace) {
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
        const std::optional<FILETIME> modified = folder.entry->ModificationTime();
        if (modified && KindAt(target.Resolve(folder.relative)) == PathKind::Folder)
            StampFolder(target.Resolve(folder.relative), *modified);
    }
}

}  // namespace tolvane::unpack
