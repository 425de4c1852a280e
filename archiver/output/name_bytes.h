#pragma once
// Names as inputs give them, bytes in some code page, made into UTF-16 for Windows: zip
// entry names and uuencode begin lines alike.

#include <string>
#include <string_view>

namespace tolvane::archiver::output {

enum class NameEncoding {
    Utf8,            // flagged as UTF-8; invalid sequences become U+FFFD
    CodePage437,     // the zip format's default: the original IBM PC's characters
    Utf8ElseAnsi,    // unmarked: UTF-8 when the bytes are valid UTF-8, else the system's
                     // ANSI code page (what a news reader that saved a message used)
};

// Never loses a name: without the code page installed, the bytes are read as Latin-1.
std::wstring NameFromBytes(std::string_view bytes, NameEncoding encoding);

}  // namespace tolvane::archiver::output
