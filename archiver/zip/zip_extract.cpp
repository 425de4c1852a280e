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

namespace tolvane::unpack {
namespace {

struct PlannedEntry {
    const ZipEntry* entry;
    std::wstring relative;
    const Method* method = nullptr;  // for files
    std::optional<EntryEncryption> encryption = std::nullopt;
    std::string password = {};  // the bytes that opened an encrypted entry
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
    for (const ZipEntry& entry : directory.entries) {
        if (entry.IsSymbolicLink()) {
            report.Skipped(entry.name, {.kind = FailureKind::SymbolicLink});
            continue;
        }
        const CheckedName checked = CheckEntryName(entry.name);
        if (checked.problem != NameProblem::None) {
            report.Skipped(entry.name, {.kind = FailureKind::EntryNameRefused, .number = static_cast<uint64_t>(checked.problem)});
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
        const uint16_t methodNumber = encryption ? encryption->method : entry.method;
        const Method* method = FindMethod(methodNumber);
        if (!method) {
            report.Skipped(entry.name, {.kind = FailureKind::UnsupportedMethod, .number = methodNumber});
            continue;
        }
        std::string password;
        if (encryption) {
            std::variant<std::string, Locked> unlocked = Locked::NoneOpens;
            const std::optional<Failure> failure =
                FailureOf([&] { unlocked = Unlock(input, entry, *encryption, passwords); });
            if (failure) {
                report.Failed(entry.name, *failure);
                continue;
            }
            if (const Locked* locked = std::get_if<Locked>(&unlocked)) {
                if (*locked == Locked::Cancelled) throw UnpackError(FailureKind::PromptCancelled);
                report.Skipped(entry.name, {.kind = LockedFailure(*locked)});
                continue;
            }
            password = std::get<std::string>(std::move(unlocked));
        }
        plan.files.push_back({&entry, checked.relative, method, encryption, std::move(password)});
        plan.totalSize = entry.uncompressedSize > UINT64_MAX - plan.totalSize ? UINT64_MAX
                                                                               : plan.totalSize + entry.uncompressedSize;
    }
    plan.jobs = JobsByPath(plan.files);
    return plan;
}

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
    if (!::SystemTimeToFileTime(&local, &localTime) || !::LocalFileTimeToFileTime(&localTime, &utc)) return std::nullopt;
    return utc;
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
        planned.encryption ? MakeDecryptor(bytes, planned.encryption->cipher, planned.password) : nullptr;
    ByteSource& source = decrypted ? *decrypted : bytes;
    CheckedWriter out(file, workspace.output(), entry.uncompressedSize);
    DecodeEntry(source, decoder, workspace.input(), out);
    // A source that authenticates its data says so before the CRC is judged: its word is
    // the more precise one.
    source.CheckEnd();
    if (!planned.encryption)
        out.Finish(entry.crc);
    else if (planned.encryption->crcChecked)
        out.Finish(entry.crc, FailureKind::CrcMismatchDecrypted);  // a wrong password passes the check byte 1 time in 256
    else
        out.Finish(std::nullopt);
    const std::optional<FILETIME> modified = ModificationTime(entry);
    file.Commit(modified ? &*modified : nullptr, options.overwrite);
}

// Folder times go last: writing files into a folder changes its time.
void StampFolder(const std::wstring& path, const FILETIME& modified) {
    FileHandle folder(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // A folder whose time cannot be set keeps its contents; not worth a report.
    if (folder) ::SetFileTime(folder.get(), nullptr, nullptr, &modified);
}

}  // namespace

void ExtractZip(const InputFile& input, TargetFolder& target, const UnpackOptions& options, Report& report) {
    ZipDirectory directory = ReadZipDirectory(input);
    CheckLayout(input, directory);
    for (const Failure& damage : directory.damage) report.ArchiveDamaged(damage);
    const Plan plan = MakePlan(input, directory, options.passwords, report);
    const uint64_t free = target.FreeBytes();
    if (plan.totalSize > free)
        throw UnpackError({.kind = FailureKind::NotEnoughSpace, .number = plan.totalSize, .other = free});

    for (const PlannedEntry& folder : plan.folders) {
        const std::optional<Failure> failure = FailureOf([&] { target.MakeFolders(folder.relative, true); });
        if (failure) report.Failed(folder.entry->name, *failure);
    }
    // Folders are made here, one after the other, so the workers only create files.
    std::vector<std::optional<Failure>> failures(plan.files.size());
    for (size_t i = 0; i < plan.files.size(); ++i)
        failures[i] = FailureOf([&] { target.MakeFolders(plan.files[i].relative, false); });
    ForEachInParallel(plan.jobs.size(), [&](size_t job, Workspace& workspace) {
        const PlannedEntry* written = nullptr;  // the last entry of this path extracted so far
        for (const size_t i : plan.jobs[job]) {
            if (failures[i]) continue;
            std::optional<Failure> failure = FailureOf([&] {
                if (written && !options.overwrite)
                    throw UnpackError({.kind = FailureKind::SamePathExtracted, .name = written->entry->name});
                ExtractFile(input, plan.files[i], target, options, workspace);
            });
            if (!failure)
                written = &plan.files[i];
            else
                failures[i] = std::move(failure);
        }
    });
    for (size_t i = 0; i < plan.files.size(); ++i) {
        if (failures[i])
            report.Failed(plan.files[i].entry->name, *failures[i]);
        else
            ++report.extracted;
    }
    for (const PlannedEntry& folder : plan.folders) {
        const std::optional<FILETIME> modified = ModificationTime(*folder.entry);
        if (modified && KindAt(target.Resolve(folder.relative)) == PathKind::Folder)
            StampFolder(target.Resolve(folder.relative), *modified);
    }
}

}  // namespace tolvane::unpack
