#pragma once
// The MIME fields of one part's header: Content-Type (RFC 2045 section 5),
// Content-Disposition (RFC 2183), Content-Transfer-Encoding (RFC 2045 section 6), the
// numbers of a message/partial part (RFC 2046 section 5.2.2), and the attachment's name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archiver/mime/defects.h"
#include "archiver/mime/header.h"
#include "archiver/mime/parameters.h"

namespace tolvane::archiver::mime {

struct ContentType {
    // Lower-cased. A part without the field, or with one that names no type/subtype, is
    // text/plain (RFC 2045 section 5.2); given says which. The parameters of an invalid one
    // are kept: "Content-Type: application; name=a.zip" still names its file.
    std::string type = "text";
    std::string subtype = "plain";
    bool given = false;
    Parameters parameters;

    std::string MediaType() const { return type + "/" + subtype; }
    bool IsMultipart() const { return type == "multipart"; }
};

ContentType ParseContentType(std::string_view value, Defects& defects);

enum class Disposition {
    None,        // no field
    Inline,
    Attachment,
    Other,       // a token RFC 2183 does not define: to be taken as an attachment (its section 2.8)
};

struct ContentDisposition {
    Disposition kind = Disposition::None;
    std::string token;  // lower-cased
    Parameters parameters;
};

ContentDisposition ParseContentDisposition(std::string_view value, Defects& defects);

enum class TransferEncoding {
    SevenBit,          // also when the field is absent (RFC 2045 section 6.1)
    EightBit,
    Binary,
    Base64,
    QuotedPrintable,
    UuEncode,          // x-uuencode, x-uue, uuencode, uue: not in RFC 2045, written by many
    Unknown,           // RFC 2049: such a body is to be kept as it is, as binary data
};

// The token, any case, blanks and comments around it allowed.
TransferEncoding ParseTransferEncoding(std::string_view value, Defects& defects);

// The largest part number and total read in a message/partial part or a subject's counter.
inline constexpr std::uint32_t kMaxPartNumber = 100000;

struct Partial {
    std::string id;                      // as given: parts of one message share it exactly
    std::uint32_t number = 0;            // from 1
    std::optional<std::uint32_t> total;  // RFC 2046 asks for it in the last part at least

    bool operator==(const Partial&) const = default;
};

// The id, number and total of a message/partial part; nothing (InvalidPartial) when the id
// or the number is missing or a number is no decimal from 1 to kMaxPartNumber. A number
// beyond the total is given as it is, with InvalidPartial, for the report to name.
std::optional<Partial> PartialOf(const ContentType& type, Defects& defects);

// The attachment's name: Content-Disposition's RFC 2231 filename*, then its plain filename,
// then Content-Type's name (name* before name), each with RFC 2047 words decoded in a plain
// value and its charset applied; blanks at either end taken off, as Python's email does.
// An empty name counts as none and the next one is taken. Nothing for a part without a
// name: the caller names it by its type.
std::optional<std::wstring> AttachmentName(const ContentDisposition& disposition, const ContentType& type,
                                           Defects& defects);

// A parameter value as text: the RFC 2231 charset applied to an extended one, RFC 2047
// words decoded in a plain one.
std::wstring ParameterText(const ParameterValue& value, Defects& defects);

struct PartHeader {
    ContentType type;
    ContentDisposition disposition;
    TransferEncoding encoding = TransferEncoding::SevenBit;
    std::optional<std::wstring> name;
    std::optional<Partial> partial;
    Defects defects;  // the header's own and the fields'
};

// Everything above from one part's header; a MIME field given twice is read from its first
// occurrence (RepeatedField).
PartHeader ReadPartHeader(const Header& header);

}  // namespace tolvane::archiver::mime
