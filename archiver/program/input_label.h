#pragma once
// What a user can recognise a saved news message by, read from the message itself: its
// Subject: line and the file names of its uuencoded blocks' begin lines. Tolvane hands
// the archiver a temporary copy of the message (EXT1A2B.uue), whose name tells nobody
// which message it was.

#include <string>
#include <vector>

namespace tolvane::archiver::program {

struct InputLabel {
    std::wstring subject;
    std::vector<std::wstring> attachments;
};

// Nothing for a zip archive or a file that cannot be read. The lines and begin lines are
// the uudecoder's (line_reader.h, begin_line.h): the names listed are the blocks it took.
InputLabel ReadInputLabel(const std::wstring& path);

}  // namespace tolvane::archiver::program
