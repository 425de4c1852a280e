#pragma once
// What a news post's Subject line says of the post it is a part of: the part counter
// newsreaders and posting tools write, the subject without it (the same in every part of
// one post, to match parts by), and the file name where the subject gives one.
//
// Counters, any case, with any blanks inside:
//   "(2/5)" "[2/5]" "(2 of 5)" "(part 2/5)"   bracketed
//   "part 2/5" "Part 2 of 5"                   after the word "part"
//   "2 of 5"                                   between word boundaries
//   "2/5"                                      bare, between blanks or punctuation, and only
//                                              when 2 <= 5: "12/25/2003" or "25/12" is no counter
// yEnc's posts read '"name" yEnc (23/60)'; collections '[1/3] - "a.rar" yEnc (01/50)', where
// the first counter numbers files and the last one parts. The last counter on the line is
// the part's, as UUDeview and newsreaders take it. Part 0 (the description many posts put
// first) is a part; a number beyond the total is read as given, for the caller to report.
// Subjects are read decoded (RFC 2047 words undone): Gmail encodes the counter with the rest.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::archiver::mime {

struct PartCounter {
    std::uint32_t number = 0;
    std::uint32_t total = 0;
    std::size_t begin = 0;  // the counter's place on the line, brackets and "part" included
    std::size_t end = 0;

    bool operator==(const PartCounter&) const = default;
};

struct SubjectParts {
    std::optional<PartCounter> counter;
    // The subject without its counter, runs of blanks made one and the ends trimmed.
    std::wstring withoutCounter;
    // The quoted name, else the last word with an extension ("pic.jpg"), trimmed of the
    // brackets and punctuation around it; nothing when the subject names none.
    std::optional<std::wstring> fileName;
};

SubjectParts ReadSubject(std::wstring_view subject);

}  // namespace tolvane::archiver::mime
