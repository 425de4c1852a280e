/*
 * Chooses between the zip and uuencode extractors by content, and turns a failure that escapes
 * them into a refusal of the whole input. Both write into one report, which lives outside the
 * guarded work, so what they recorded before a failure is kept.
 */
#include "archiver/unpack/unpack.h"

#include "archiver/unpack/failure_text.h"
#include "archiver/unpack/input_file.h"
#include "archiver/output/target_folder.h"
#include "archiver/unpack/unpack_error.h"
#include "archiver/uu/uu_extract.h"
#include "archiver/zip/zip_directory.h"
#include "archiver/zip/zip_extract.h"

namespace tolvane::unpack {
namespace {

bool StartsLikeZip(const InputFile& input) {
    unsigned char start[4];
    return input.ReadAt(0, start, sizeof start) && start[0] == 'P' && start[1] == 'K' && start[2] == 3 && start[3] == 4;
}

}  // namespace

// The second test sends an archive without a usable end record to ExtractZip instead of having it
// read as text.
bool IsZipInput(const InputFile& input) { return HasZipEndRecord(input) || StartsLikeZip(input); }

Report Unpack(const std::wstring& inputPath, const std::wstring& targetFolder, const UnpackOptions& options) {
    Report report;
    const std::optional<Failure> failure = FailureOf([&] {
        const InputFile input(inputPath);
        TargetFolder target(targetFolder);
        if (IsZipInput(input)) {
            ExtractZip(input, target, options, report);
        } else if (ExtractUuencoded(input, target, options, report) == 0) {
            throw UnpackError(FailureKind::NeitherZipNorUu);
        }
    });
    if (failure) report.Refused(*failure);
    return report;
}

}  // namespace tolvane::unpack
