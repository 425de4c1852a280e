#include "archiver/zip_extract.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "archiver/entry_name.h"
#include "archiver/safe_writer.h"
#include "archiver/unpack_error.h"
#include "archiver/zip_directory.h"
#include "common/utf8.h"

namespace tolvane::unpack {
namespace {

constexpr size_t kChunk = 1 << 20;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;

struct PlannedEntry {
    const ZipEntry* entry;
    std::wstring relative;
};

struct Plan {
    std::vector<PlannedEntry> folders;
    std::vector<PlannedEntry> files;  // in the directory's order
    // Indexes into files, one list per path the files go to, each in the directory's
    // order: entries bound for one path are written one after the other by one worker,
    // so the last of them wins, as when Info-ZIP's unzip -o writes them in turn.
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
    return jobs;
}

uint32_t Crc(uint32_t crc, const unsigned char* data, size_t count) {
    while (count > 0) {
        const uInt part = static_cast<uInt>(std::min<size_t>(count, 1u << 30));
        crc = static_cast<uint32_t>(::crc32(crc, data, part));
        data += part;
        count -= part;
    }
    return crc;
}

// Sorts the entries into folders to make and files to write, reporting the ones that are
// skipped and why. Nothing is written here.
Plan MakePlan(const ZipDirectory& directory, Report& report) {
    Plan plan;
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
        if (entry.IsEncrypted()) {
            report.Skipped(entry.name, L"is encrypted; not extracted");
            continue;
        }
        if (entry.method != kStored && entry.method != kDeflated) {
            report.Skipped(entry.name, L"uses compression method " + std::to_wstring(entry.method) +
                                       L", which is not supported; not extracted");
            continue;
        }
        plan.files.push_back({&entry, checked.relative});
        plan.totalSize = entry.uncompressedSize > UINT64_MAX - plan.totalSize ? UINT64_MAX
                                                                               : plan.totalSize + entry.uncompressedSize;
    }
    plan.jobs = JobsByPath(plan.files);
    return plan;
}

class Inflater {
public:
    Inflater() {
        // Negative window bits: raw deflate data, as zip stores it.
        if (::inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw UnpackError(L"cannot start the decompressor");
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() { ::inflateEnd(&stream_); }
    // Ready for the next entry, keeping the window and state already allocated.
    z_stream& Restart() {
        if (::inflateReset(&stream_) != Z_OK) throw UnpackError(L"cannot start the decompressor");
        return stream_;
    }

private:
    z_stream stream_{};
};

// What one worker unpacks with, kept from entry to entry. Fresh memory is costly: each
// page is a fault when first touched (expensive on virtual machines), and the heap gives
// large blocks back to the system when they are freed. So the buffers are made once per
// worker and left uninitialised: a small entry touches only the pages it uses.
struct Workspace {
    std::unique_ptr<unsigned char[]> in{new unsigned char[kChunk]};
    std::unique_ptr<unsigned char[]> out{new unsigned char[kChunk]};
    Inflater inflater;
};

uint32_t CopyStored(const InputFile& input, const ZipEntry& entry, SafeFileWriter& writer, Workspace& workspace) {
    if (entry.compressedSize != entry.uncompressedSize) throw UnpackError(L"its stored and declared sizes differ");
    unsigned char* const buffer = workspace.in.get();
    uint32_t crc = 0;
    uint64_t done = 0;
    while (done < entry.uncompressedSize) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(kChunk, entry.uncompressedSize - done));
        if (!input.ReadAt(entry.dataOffset + done, buffer, part)) throw UnpackError(L"its data is cut short");
        crc = Crc(crc, buffer, part);
        writer.Write(buffer, part);
        done += part;
    }
    return crc;
}

// Inflates at most the declared size: output is asked for only up to one byte past it,
// so a lying entry is caught without ever producing more. The output buffer is filled
// before it is written, so the file gets few, large writes.
uint32_t Inflate(const InputFile& input, const ZipEntry& entry, SafeFileWriter& writer, Workspace& workspace) {
    unsigned char* const in = workspace.in.get();
    unsigned char* const out = workspace.out.get();
    z_stream& stream = workspace.inflater.Restart();
    stream.avail_in = 0;
    uint64_t read = 0;
    uint64_t produced = 0;
    size_t held = 0;  // inflated bytes in out, not yet written
    uint32_t crc = 0;
    auto writeHeld = [&] {
        crc = Crc(crc, out, held);
        writer.Write(out, held);
        held = 0;
    };
    for (;;) {
        if (stream.avail_in == 0 && read < entry.compressedSize) {
            const size_t part = static_cast<size_t>(std::min<uint64_t>(kChunk, entry.compressedSize - read));
            if (!input.ReadAt(entry.dataOffset + read, in, part)) throw UnpackError(L"its data is cut short");
            read += part;
            stream.next_in = in;
            stream.avail_in = static_cast<uInt>(part);
        }
        if (held == kChunk) writeHeld();
        const uint64_t room = entry.uncompressedSize - produced + 1;
        stream.next_out = out + held;
        stream.avail_out = static_cast<uInt>(std::min<uint64_t>(kChunk - held, room));
        const uInt before = stream.avail_out;
        const int status = ::inflate(&stream, Z_NO_FLUSH);
        const size_t made = before - stream.avail_out;
        produced += made;
        held += made;
        if (produced > entry.uncompressedSize) throw UnpackError(L"it inflates past its declared size; not extracted");
        if (status == Z_STREAM_END) break;
        if (status == Z_DATA_ERROR || status == Z_NEED_DICT) throw UnpackError(L"its compressed data is damaged");
        if (status == Z_MEM_ERROR) throw UnpackError(L"not enough memory to decompress it");
        const bool stuck = status == Z_BUF_ERROR || (made == 0 && stream.avail_in == 0);
        if (stuck && read >= entry.compressedSize && stream.avail_in == 0)
            throw UnpackError(L"its compressed data ends early");
    }
    writeHeld();
    if (produced != entry.uncompressedSize) throw UnpackError(L"it is shorter than its declared size");
    return crc;
}

// The entry's folders exist already (made before the workers start).
void ExtractFile(const InputFile& input, const PlannedEntry& planned, const TargetFolder& target,
                 const UnpackOptions& options, Workspace& workspace) {
    const ZipEntry& entry = *planned.entry;
    const std::wstring path = target.Resolve(planned.relative);
    const PathKind existing = KindAt(path);
    if (existing == PathKind::Folder) throw UnpackError(L"a folder of that name exists");
    if (existing == PathKind::File && !options.overwrite)
        throw UnpackError(L"a file of that name already exists; not overwritten");

    SafeFileWriter writer(path);
    const uint32_t crc = entry.method == kStored ? CopyStored(input, entry, writer, workspace)
                                                 : Inflate(input, entry, writer, workspace);
    if (crc != entry.crc) throw UnpackError(L"its CRC does not match: the data is damaged; not extracted");
    const std::optional<FILETIME> modified = entry.ModificationTime();
    writer.Commit(modified ? &*modified : nullptr, options.overwrite);
}

// Folder times go last: writing files into a folder changes its time.
void StampFolder(const std::wstring& path, const FILETIME& modified) {
    FileHandle folder(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // A folder whose time cannot be set keeps its contents; not worth a report.
    if (folder) ::SetFileTime(folder.get(), nullptr, nullptr, &modified);
}

// Runs work(0, ...) .. work(count - 1, ...) on a few threads, one index at a time, and
// returns when all are done. Inflating is CPU-bound, so files are unpacked side by side on
// as many threads as there are processors (a few at most). Each thread passes work the
// same workspace every time, empty until work fills it. work must not throw.
void ForEachInParallel(size_t count, const std::function<void(size_t, std::optional<Workspace>&)>& work) {
    const size_t processors = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::min({processors, count, size_t{4}});
    std::atomic<size_t> next{0};
    auto worker = [&] {
        std::optional<Workspace> workspace;
        for (size_t i = next++; i < count; i = next++) work(i, workspace);
    };
    std::vector<std::thread> helpers;
    try {
        for (size_t t = 1; t < threads; ++t) helpers.emplace_back(worker);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones running (and this one) do the rest.
    }
    worker();
    for (std::thread& helper : helpers) helper.join();
}

std::wstring SizeText(uint64_t bytes) { return std::to_wstring(bytes) + L" bytes"; }

}  // namespace

void ExtractZip(const InputFile& input, TargetFolder& target, const UnpackOptions& options, Report& report) {
    ZipDirectory directory = ReadZipDirectory(input);
    CheckLayout(input, directory);
    for (const std::wstring& damage : directory.damage) report.ArchiveDamaged(damage);
    const Plan plan = MakePlan(directory, report);
    const uint64_t free = target.FreeBytes();
    if (plan.totalSize > free)
        throw UnpackError(L"its contents need " + SizeText(plan.totalSize) + L" but the target folder's drive has only " +
                          SizeText(free) + L" free; nothing extracted");

    for (const PlannedEntry& folder : plan.folders) {
        try {
            target.MakeFolders(folder.relative, true);
        } catch (const UnpackError& error) {
            report.Failed(folder.entry->name, error.text());
        }
    }
    // Folders are made here, one after the other, so the workers only create files.
    std::vector<std::optional<std::wstring>> failures(plan.files.size());
    for (size_t i = 0; i < plan.files.size(); ++i) {
        try {
            target.MakeFolders(plan.files[i].relative, false);
        } catch (const UnpackError& error) {
            failures[i] = error.text();
        }
    }
    ForEachInParallel(plan.jobs.size(), [&](size_t job, std::optional<Workspace>& workspace) {
        const PlannedEntry* written = nullptr;  // the last entry of this path extracted so far
        for (const size_t i : plan.jobs[job]) {
            if (failures[i]) continue;
            try {
                if (written && !options.overwrite)
                    throw UnpackError(L"the entry " + written->entry->name +
                                      L" was extracted to the same path; not overwritten");
                if (!workspace) workspace.emplace();
                ExtractFile(input, plan.files[i], target, options, *workspace);
                written = &plan.files[i];
            } catch (const UnpackError& error) {
                failures[i] = error.text();
            } catch (const std::bad_alloc&) {
                failures[i] = L"not enough memory";
            } catch (const std::exception& error) {
                failures[i] = L"unexpected failure (" + Wide(error.what()) + L")";
            }
        }
    });
    for (size_t i = 0; i < plan.files.size(); ++i) {
        if (failures[i])
            report.Failed(plan.files[i].entry->name, *failures[i]);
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
