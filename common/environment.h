#pragma once
// A variable of this process's environment.

#include <string>

namespace tolvane {

// The variable's value; empty when it is not set (or set to nothing).
std::wstring EnvironmentVariable(const wchar_t* name);

}  // namespace tolvane
