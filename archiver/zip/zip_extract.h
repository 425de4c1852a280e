#pragma once

#include "archiver/base/byte_range_reader.h"
#include "archiver/base/report.h"
#include "archiver/output/target_folder.h"

namespace tolvane::archiver::zip {

// Extracts a zip archive by its central directory. Problems with single entries go to
// the report and the rest is still extracted; an archive refused as a whole (unreadable
// directory, overlapping data, too big for the free space) throws UnpackError before
// anything is written.
void ExtractZip(const ByteRangeReader& input, output::TargetFolder& target, const ExtractOptions& options,
                Report& report);

}  // namespace tolvane::archiver::zip
