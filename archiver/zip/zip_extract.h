#pragma once

#include "archiver/unpack/input_file.h"
#include "archiver/unpack/report.h"
#include "archiver/output/target_folder.h"

namespace tolvane::unpack {

// Extracts a zip archive by its central directory. Problems with single entries go to
// the report and the rest is still extracted; an archive refused as a whole (unreadable
// directory, overlapping data, too big for the free space) throws UnpackError before
// anything is written.
void ExtractZip(const InputFile& input, TargetFolder& target, const UnpackOptions& options, Report& report);

}  // namespace tolvane::unpack
