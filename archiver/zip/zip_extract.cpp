#include "archiver/zip/zip_extract.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archiver/output/checked_writer.h"
#include "archiver/output/open_target.h"
#include "archiver/unpack/failure_text.h"
#include "archiver/unpack/worker_pool.h"
#include "archiver/zip/decode_entry.h"
#include "archiver/zip/entry_bytes.h"
#include "archiver/zip/entry_plan.h"
#include "archiver/zip/zip_directory.h"

namespace tolvane::unpack {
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
    if (!::SystemTimeToFileTime(&local, &localTime) || !::LocalFileTimeToFileTime(&localTime, &utc)) return std::nullopt;
    return utc;
}

// The entry's folders exist already (made before the workers start).
void ExtractFile(const InputFile& input, const PlannedEntry& planned, const TargetFolder& target,
                 const UnpackOptions& options, Workspace& workspace) {
    const ZipEntry& entry = *planned.entry;
    SafeFileWriter file = OpenTargetFile(target, planned.relative, options.overwrite);
    Decoder& decoder = workspace.DecoderFor(*planned.method);
    decoder.Start(planned.method->Setup(entry.flags, entry.uncompressedSize));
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
