#pragma once
// The shape Content-Type and Content-Disposition share (RFC 2045 section 5.1, RFC 2183):
// a leading token ("type/subtype", or a disposition), then "; attribute=value" parameters,
// with blanks and comments allowed between the pieces. Read as mail programs write it, not
// only as the grammar has it; every departure is noted as a defect:
//
// - comments "(...)" nest and take backslash escapes; one that never closes runs to the end;
// - stray semicolons (";;", a ';' at the end) are skipped;
// - a quoted string undoes "\"" and "\\" only, and keeps any other backslash: some mail
//   programs write Windows paths unescaped in a quoted file name ("C:\temp\a.txt"), and the
//   backslashes are what lets the name rules cut the folder off (Python's email reads them so);
// - an unquoted value runs to the next ';' with its blanks inside kept: some programs leave
//   a file name with blanks unquoted. A '(' opens a comment there only at the value's start
//   or after a blank, so "charset=us-ascii (Plain)" loses its comment and "name=pic(1).jpg"
//   keeps its parentheses;
// - a parameter without '=' is kept, without a value;
// - text after the leading token where a ';' was due starts the parameters all the same
//   ("text/plain charset=us-ascii").
//
// Linear in the value; at most kMaxParameters parameters are kept.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "archiver/mime/defects.h"

namespace tolvane::archiver::mime {

inline constexpr std::size_t kMaxParameters = 128;

struct RawParameter {
    std::string name;    // lower-cased, with any RFC 2231 "*" and section number
    std::string value;   // without its quotes; escapes undone
    bool hasValue = true;
    bool quoted = false;

    bool operator==(const RawParameter&) const = default;
};

struct StructuredValue {
    std::string token;   // lower-cased, without blanks and comments: "text/plain", "attachment"
    std::vector<RawParameter> parameters;
};

StructuredValue ParseStructured(std::string_view value, Defects& defects);

}  // namespace tolvane::archiver::mime
