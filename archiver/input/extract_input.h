#pragma once
// The archiver's one entry point below its front end: one input extracted into a folder.

#include <string>

#include "archiver/base/report.h"

namespace tolvane::archiver::input {

class InputFile;

// Whether ExtractInput reads the input as a zip archive: by its end record or its first
// local header. Anything else is read as uuencoded text.
bool IsZipInput(const InputFile& input);

// Recognises the input by its content (a zip archive by its end record or its first local
// header, else uuencoded text by its begin lines) and extracts it into targetFolder.
Report ExtractInput(const std::wstring& inputPath, const std::wstring& targetFolder, const ExtractOptions& options);

}  // namespace tolvane::archiver::input
