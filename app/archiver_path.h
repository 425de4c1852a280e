#pragma once

#include <string>

namespace tolvane {

// Where start-up found the archiver. Set once before the main window exists; every run
// reads it.
extern std::wstring ArchiverPath;

}  // namespace tolvane
