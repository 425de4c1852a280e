/*
 * Unpacks one input into a target folder and turns failures into entries of the returned Report.
 * The input's end record or first bytes decide between zip and uuencoded data, and the chosen
 * extractor fills the same Report that the handlers add to.
 */
#include "archiver/unpack.h"

#include "archiver/input_file.h"
#include "archiver/target_folder.h"
#include "archiver/unpack_error.h"
#include "archiver/uu_extract.h"
#include "archiver/zip_directory.h"
#include "archiver/zip_extract.h"
#include "common/utf8.h"

namespace tolvane::unpack {
namespace {

bool StartsLikeZip(const InputFile& input) {
    unsigned char start[4];
    // ReadAt gives false for an input under four bytes, so start is not looked at unfilled.
    return input.ReadAt(0, start, sizeof start) && start[0] == 'P' && start[1] == 'K' && start[2] == 3 && start[3] == 4;
}

}  // namespace

Report Unpack(const std::wstring& inputPath, const std::wstring& targetFolder, const UnpackOptions& options) {
    Report report;
    try {
        const InputFile input(inputPath);
        TargetFolder target(targetFolder);
        // Either sign is enough: a zip with other data in front still has its end record, and one
        // cut short still has its start.
        if (HasZipEndRecord(input) || StartsLikeZip(input)) {
            ExtractZip(input, target, options, report);
        } else if (ExtractUuencoded(input, target, options, report) == 0) {
            throw UnpackError(L"the input is neither a zip archive nor a file holding uuencoded data");
        }
    } catch (const UnpackError& error) {
        report.Refused(error.text());
    } catch (const std::bad_alloc&) {
        // Must stand before the std::exception handler, which would catch bad_alloc too.
        report.Refused(L"not enough memory");
    } catch (const std::exception& error) {
        // A failure of the library or of our own logic: still reported, never silent.
        report.Refused(L"unexpected failure (" + Wide(error.what()) + L")");
    }
    return report;
}

}  // namespace tolvane::unpack
