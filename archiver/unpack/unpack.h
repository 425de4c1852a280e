#pragma once
// The core's one entry point: unpack one input into a folder.

#include <string>

#include "archiver/unpack/report.h"

namespace tolvane::unpack {

class InputFile;

// Whether Unpack reads the input as a zip archive: by its end record or its first local
// header. Anything else is read as uuencoded text.
bool IsZipInput(const InputFile& input);

// Recognises the input by its content (a zip archive by its end record or its first local
// header, else uuencoded text by its begin lines) and extracts it into targetFolder.
Report Unpack(const std::wstring& inputPath, const std::wstring& targetFolder, const UnpackOptions& options);

}  // namespace tolvane::unpack
