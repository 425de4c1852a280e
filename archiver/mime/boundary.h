#pragma once
// A multipart's boundary (RFC 2046 section 5.1.1) and the lines that match it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "archiver/mime/content_fields.h"
#include "archiver/mime/defects.h"

namespace tolvane::archiver::mime {

// RFC 2046 allows 70 bytes; some programs write more. Past RFC 5322's longest line a
// boundary line could not be sent at all.
inline constexpr std::size_t kLongestRfcBoundary = 70;
inline constexpr std::size_t kMaxBoundaryBytes = 998 - 4;

// The boundary parameter of a multipart type, with trailing blanks taken off (RFC 2046
// forbids them, and a boundary line's trailing blanks are padding: a boundary ending in
// one could never match; Python's email trims them too). Nothing for an empty or missing
// boundary (MissingBoundary) or one longer than kMaxBoundaryBytes (BoundaryTooLong): the
// part is then read as one body.
std::optional<std::string> BoundaryOf(const ContentType& type, Defects& defects);

enum class BoundaryLine {
    None,
    Delimiter,  // "--boundary": the next part begins
    Close,      // "--boundary--": the multipart ends
};

// line: with or without its line end (CR LF or LF). "--", the boundary, an optional "--",
// then only blanks or tabs (RFC 2046's transport padding). Looks at each byte once.
BoundaryLine MatchBoundary(std::string_view line, std::string_view boundary);

}  // namespace tolvane::archiver::mime
