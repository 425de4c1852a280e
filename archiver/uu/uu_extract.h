#pragma once

#include "archiver/base/byte_range_reader.h"
#include "archiver/base/report.h"
#include "archiver/output/target_folder.h"

namespace tolvane::archiver::uu {

// Decodes every begin...end block of a text file (a news message, say), whatever stands
// around the blocks, into files named by their begin lines without any folder part.
// Lines may end in CR LF, LF or CR. A block cut short is reported and leaves no file.
// Gives the number of begin lines met; problems go to the report.
unsigned ExtractUuencoded(const ByteRangeReader& input, output::TargetFolder& target, const ExtractOptions& options,
                          Report& report);

}  // namespace tolvane::archiver::uu
