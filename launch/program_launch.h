#pragma once
// Starting another program with a command line built from a program path and a list of
// arguments, and waiting for it to end.

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/handles.h"

namespace tolvane {

// What LaunchProgramAndWait gives back when the program could not be started (or its
// exit code could not be read). Programs rarely exit with it; a caller that cares can
// tell a failed start apart from an ordinary exit code.
inline constexpr DWORD kProgramNotStarted = 0xFFFFFFFF;

// The full path of name found along the system's standard search path, or name unchanged
// when nothing is found.
std::wstring SearchProgramPath(const std::wstring& name);

// The program in double quotes, then each argument after one blank: in double quotes
// when a file or folder of that name exists (relative names taken against the caller's
// current folder), bare otherwise. Empty arguments add nothing; no other escaping.
std::wstring BuildCommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments);

// Called just before the message of a failed start is shown, so the caller can show the
// failure elsewhere too while the message is up.
using BeforeStartFailureMessage = std::function<void()>;

// Variables (name, value) the started program gets on top of the caller's environment,
// replacing any of the same name; the caller's own environment is left as it is.
using ExtraEnvironment = std::vector<std::pair<std::wstring, std::wstring>>;

// The caller's environment block (as GetEnvironmentStringsW gives it) with extra set:
// "name=value" strings, each ended by a zero, sorted by name without regard to case as
// the system keeps them, and a zero at the end.
std::wstring EnvironmentBlockWith(const wchar_t* callerBlock, const ExtraEnvironment& extra);

// A refusal that may pass within a moment (the program's file held open by another
// program, resources short for a moment) is followed by one more try after this pause.
inline constexpr DWORD kStartRetryPauseMs = 500;

// Starts the program in workDir (empty: the caller's current folder) with the given window
// show code and returns its process handle at once. When the system refuses (for a
// passing reason: twice, kStartRetryPauseMs apart), shows the error "The program
// <program> was not executed" and returns an empty handle. Without extra the program gets
// the caller's environment as it is.
KernelHandle LaunchProgram(const std::wstring& program, const std::wstring& workDir,
                           const std::vector<std::wstring>& arguments, int showMode,
                           const BeforeStartFailureMessage& beforeFailureMessage = {},
                           const ExtraEnvironment& extra = {});

// Starts the program minimised without activating it, waits for its end without a time
// limit and gives back its exit code, or kProgramNotStarted.
DWORD LaunchProgramAndWait(const std::wstring& program, const std::wstring& workDir,
                           const std::vector<std::wstring>& arguments,
                           const BeforeStartFailureMessage& beforeFailureMessage = {},
                           const ExtraEnvironment& extra = {});

}  // namespace tolvane
