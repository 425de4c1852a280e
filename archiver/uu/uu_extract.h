#pragma once

#include "archiver/unpack/input_file.h"
#include "archiver/unpack/report.h"
#include "archiver/output/target_folder.h"

namespace tolvane::unpack {

// Decodes every begin...end block of a text file (a news message, say), whatever stands
// around the blocks, into files named by their begin lines without any folder part.
// Lines may end in CR LF, LF or CR. A block cut short is reported and leaves no file.
// Gives the number of begin lines met; problems go to the report.
unsigned ExtractUuencoded(const InputFile& input, TargetFolder& target, const UnpackOptions& options, Report& report);

}  // namespace tolvane::unpack
