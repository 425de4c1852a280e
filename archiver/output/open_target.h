#pragma once
// Where an extracted file is written: its path resolved inside the target folder, checked
// against what stands there, and a safe writer opened for it. Zip entries and uuencoded
// blocks alike come through here.

#include <string>

#include "archiver/output/safe_writer.h"
#include "archiver/output/target_folder.h"

namespace tolvane::archiver::output {

// relative: a path the name rule accepted, whose folders exist. Throws UnpackError when
// a folder stands there, or a file and overwrite is off.
SafeFileWriter OpenTargetFile(const TargetFolder& target, const std::wstring& relative, bool overwrite);

}  // namespace tolvane::archiver::output
