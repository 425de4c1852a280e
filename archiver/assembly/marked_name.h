#pragma once
// The name a file is kept under when it did not come out whole: never a wrong file under a
// clean name. The mark goes before the extension, so the file still opens with its program
// and a repair tool (par2) finds it beside the others: "movie.part01(crc32-error).rar".

#include <string>
#include <string_view>

#include "archiver/assembly/placed_file.h"

namespace tolvane::archiver::assembly {

// name (a file name without folders) as it stands for a complete file, marked otherwise.
std::wstring MarkedName(std::wstring_view name, FileState state);

}  // namespace tolvane::archiver::assembly
