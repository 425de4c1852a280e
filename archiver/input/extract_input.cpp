/*
 * Picks one of two readers for an input, a zip extractor or a message reader, and turns a failure
 * thrown on the way into an entry in the returned report.
 */
#include "archiver/input/extract_input.h"

#include "archiver/base/current_failure.h"
#include "archiver/base/unpack_error.h"
#include "archiver/input/input_file.h"
#include "archiver/output/target_folder.h"
#include "archiver/input/folder_store.h"
#include "archiver/message/message_reader.h"
#include "archiver/zip/zip_directory.h"
#include "archiver/zip/zip_extract.h"

namespace tolvane::archiver::input {
namespace {

// The bytes are compared only after a successful read, since start is not initialised.
bool StartsLikeZip(const InputFile& input) {
    unsigned char start[4];
    return input.ReadAt(0, start, sizeof start) && start[0] == 'P' && start[1] == 'K' && start[2] == 3 && start[3] == 4;
}

}  // namespace

bool IsZipInput(const InputFile& input) { return zip::HasZipEndRecord(input) || StartsLikeZip(input); }

Report ExtractInput(const std::wstring& inputPath, const std::wstring& targetFolder, const ExtractOptions& options) {
    Report report;
    // The report lives outside the lambda, so what was recorded before a throw is still returned,
    // with the failure added.
    const std::optional<Failure> failure = FailureOf([&] {
        const InputFile input(inputPath);
        output::TargetFolder target(targetFolder);
        if (IsZipInput(input)) {
            zip::ExtractZip(input, target, options, report);
        } else if (FolderStore store(target, options.overwrite); message::ReadMessages(input, options.parts, store, report) == 0) {
            // Zero from the message reader means neither format matched.
            throw UnpackError(FailureKind::NeitherZipNorUu);
        }
    });
    if (failure) report.Refused(*failure);
    return report;
}

}  // namespace tolvane::archiver::input
