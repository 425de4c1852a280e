#pragma once
// Every attachment of every message an input holds, read in one pass: one message, an mbox
// of many ("From " lines), a raw capture of a news server's answers (status lines, stuffed
// dots), or several message files one after another (Tolvane's copy of a post split over
// files). In each message: uuencoded and xxencoded blocks, yEnc parts, BinHex 4.0 blocks,
// MIME attachments in nested multiparts and attached messages, parts of posts split over
// messages (by the Subject's counter) and MIME's message/partial. Parts of one file are put
// together wherever they lie in the input (message/posts.h). Portable: the host build fuzzes
// it, reading into memory.

#include <algorithm>
#include <cstdint>
#include <span>

#include "archiver/base/byte_range_reader.h"
#include "archiver/base/line_reader.h"
#include "archiver/base/report.h"
#include "archiver/message/file_store.h"

namespace tolvane::archiver::message {

// How deep MIME parts may nest (multiparts and attached messages); deeper ones are read as
// text.
inline constexpr unsigned kDeepestParts = 32;

// The room the reader reads in: its line reader's buffer and the runs of bytes it hands a
// decoder at a time (a quarter of it at most); the most files it puts together from parts at
// once (each holds a file open until the input's end) and the most parts of all of them
// (each costs a record until then: a million are some 120 MB, a post of 700 KB parts that
// large 700 GB). Past them a file or a part is refused and reported. Smaller rooms than the
// program's put their ends in more places: the tests' and the fuzz target's choice.
struct ReadRoom {
    size_t buffer = LineReader::kReadSize;
    size_t files = 4096;
    size_t parts = size_t{1} << 20;

    size_t Run(size_t most) const { return std::min(most, buffer / 4); }
};

// Reads input into store, problems into report. parts: the message files the input is made
// of, or none for a file read as one. Gives the number of attachments met (begin lines, yEnc
// and BinHex headers, MIME attachments): none means the input holds none.
unsigned ReadMessages(const ByteRangeReader& input, std::span<const InputPart> parts, FileStore& store,
                      Report& report, ReadRoom room = {});

}  // namespace tolvane::archiver::message
