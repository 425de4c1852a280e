#pragma once
// The one rule every name from an input passes before anything is written: zip entry
// names and the names of uuencode begin lines alike. A name is taken only when it is
// already a plain relative path that Windows reads exactly as written; anything else is
// refused, always the same way, with the reason. Portable: the message reader judges names
// in the host build too.

#include <string>
#include <string_view>

namespace tolvane::archiver::output {

enum class NameProblem {
    None,
    Empty,
    Absolute,         // starts at a root: "\x", "/x"
    DriveLetter,      // "C:x", "C:\x"
    UncPath,          // "\\server\share", "//server/share", "\\?\..."
    ParentFolder,     // a ".." component
    Colon,            // an alternate data stream or a drive inside the name
    BadCharacter,     // < > " | ? * or a control character
    ReservedDevice,   // CON, NUL, COM1... with or without an extension
    TrailingDotOrBlank,
    TooLong,          // a component over 255 characters, or the whole name over 32000
};

struct CheckedName {
    NameProblem problem = NameProblem::None;
    // The accepted path relative to the working folder, components joined by
    // backslashes; "." and empty components are dropped. Empty when refused.
    std::wstring relative;
    // The name ended with a separator: a folder entry.
    bool isFolder = false;
};

// Both "/" and "\" separate components.
CheckedName CheckEntryName(std::wstring_view name);

// The last component of a name: what follows its last "/" or "\".
std::wstring_view WithoutFolderPart(std::wstring_view name);

}  // namespace tolvane::archiver::output
