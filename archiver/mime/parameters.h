#pragma once
// A field's parameters with RFC 2231 undone (section 3: continuations, section 4: charset
// and language): "name*=charset'language'percent%20encoded", "name*0*=...; name*1=...".
//
// Which value counts, when a name comes in several forms or more than once:
// - the RFC 2231 forms outrank the plain one: a program that writes both ("filename" for
//   old readers, "filename*" with the real name) means the extended one for readers that
//   know it (RFC 6266 section 4.3 says so for HTTP's same parameter). Python's email takes
//   the plain one;
// - "name*" (one whole extended value) outranks continuation sections "name*0"...: both is
//   an error, and the whole value needs no assembly;
// - a parameter or a section given twice: the first counts, as Python's email takes it.
//   RFC 2045 makes a repeat an error and names no winner.
// Each of these is a RepeatedParameter defect.
//
// Sections are joined in the order of their numbers whatever order they come in; a gap
// (a missing section) is a MissingSection defect and the sections present are joined, so a
// name keeps its end and extension. Only section 0 carries the charset'language' prefix,
// and only when it is percent-encoded ("name*0*"). Numbers at kMaxSections and above are
// dropped. Sections are placed by number into slots, never sorted: assembly is linear.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archiver/mime/defects.h"
#include "archiver/mime/structured.h"

namespace tolvane::archiver::mime {

// A name of 255 characters in UTF-8, percent-encoded, in sections of 40 bytes needs 58.
inline constexpr std::size_t kMaxSections = 256;

struct ParameterValue {
    std::string bytes;       // quotes, escapes, percent-encoding and sections undone
    std::string charset;     // an RFC 2231 value's, as given ("" when none was)
    std::string language;
    bool extended = false;   // given in an RFC 2231 form
    bool hasValue = true;

    bool operator==(const ParameterValue&) const = default;
};

struct Parameter {
    std::string name;        // lower-cased, without "*" or section
    ParameterValue value;
};

class Parameters {
public:
    Parameters() = default;
    Parameters(std::span<const RawParameter> raw, Defects& defects);

    const ParameterValue* Find(std::string_view name) const;
    const std::vector<Parameter>& all() const { return parameters_; }

private:
    std::vector<Parameter> parameters_;  // in the order their names first appear
};

// "%41" to 'A'; a '%' without two hex digits after it is kept (BadPercentEncoding).
std::string PercentDecoded(std::string_view text, Defects& defects);

}  // namespace tolvane::archiver::mime
