/*
 * Reads the MIME fields of a part's header into a PartHeader: type, disposition, transfer
 * encoding, attachment name and place in a split message. ReadPartHeader drives the rest: it
 * parses the three fields first, then derives the name and the partial data from their parameters.
 * Bad input doesn't stop the reading; it adds to one Defects that is passed through each step.
 */
#include "archiver/mime/content_fields.h"

#include "archiver/mime/ascii.h"
#include "archiver/mime/charset.h"
#include "archiver/mime/encoded_words.h"
#include "archiver/mime/structured.h"

namespace tolvane::archiver::mime {
namespace {

// A decimal from 1 to kMaxPartNumber, blanks around it allowed.
std::optional<std::uint32_t> PartNumber(std::string_view text) {
    text = TrimBlanks(text);
    // Nine digits at most keeps the sum below from overflowing: 999999999 fits 32 bits. The limit
    // counts leading zeros too, so "007" is 7 but a 1 written with ten digits is refused.
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::uint32_t number = 0;
    for (const char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (number == 0 || number > kMaxPartNumber) return std::nullopt;
    return number;
}

// Nothing for a parameter that is absent, has no value or is blank, so the caller can try another
// source. Blanks are trimmed after decoding, since an encoded word may itself decode to blanks.
std::optional<std::wstring> NameFrom(const ParameterValue* value, Defects& defects) {
    if (!value || !value->hasValue) return std::nullopt;
    std::wstring text = ParameterText(*value, defects);
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start])) ++start;
    text.erase(0, start);
    if (text.empty()) return std::nullopt;
    return text;
}

// The first field of a MIME name, noting a second one.
const Field* MimeField(const Header& header, std::string_view name, Defects& defects) {
    // A repeated field is noted, not refused.
    if (header.Count(name) > 1) defects.Add(Defect::RepeatedField);
    return header.Find(name);
}

}  // namespace

ContentType ParseContentType(std::string_view value, Defects& defects) {
    StructuredValue parsed = ParseStructured(value, defects);
    ContentType type;
    // Kept before the type is checked, so that "Content-Type: zip; name=a.zip" still yields its
    // name though the type is invalid.
    type.parameters = Parameters(parsed.parameters, defects);
    const std::size_t slash = parsed.token.find('/');
    // Both sides of the slash must be non-empty. On failure given isn't set here, and the returned
    // type carries only its parameters.
    if (slash == std::string::npos || slash == 0 || slash + 1 == parsed.token.size()) {
        defects.Add(Defect::InvalidContentType);
        return type;
    }
    type.type = parsed.token.substr(0, slash);
    type.subtype = parsed.token.substr(slash + 1);
    type.given = true;
    return type;
}

ContentDisposition ParseContentDisposition(std::string_view value, Defects& defects) {
    StructuredValue parsed = ParseStructured(value, defects);
    ContentDisposition disposition;
    disposition.token = parsed.token;
    disposition.parameters = Parameters(parsed.parameters, defects);
    // The match is exact against lower case words, so any folding of case has to happen before
    // this point.
    if (parsed.token == "inline") {
        disposition.kind = Disposition::Inline;
    } else if (parsed.token == "attachment") {
        disposition.kind = Disposition::Attachment;
    } else {
        // Empty too: "Content-Disposition: ; filename=a.zip" still names a file to keep.
        disposition.kind = Disposition::Other;
        if (parsed.token.empty()) defects.Add(Defect::InvalidDisposition);
    }
    return disposition;
}

TransferEncoding ParseTransferEncoding(std::string_view value, Defects& defects) {
    // Only the token counts; parameters after it are ignored. An empty token matches no row and
    // ends as Unknown.
    const std::string token = ParseStructured(value, defects).token;
    struct Known {
        std::string_view token;
        TransferEncoding encoding;
    };
    static constexpr Known kKnown[] = {
        {"7bit", TransferEncoding::SevenBit},        {"8bit", TransferEncoding::EightBit},
        {"binary", TransferEncoding::Binary},        {"base64", TransferEncoding::Base64},
        {"quoted-printable", TransferEncoding::QuotedPrintable},
        {"x-uuencode", TransferEncoding::UuEncode},  {"x-uue", TransferEncoding::UuEncode},
        {"uuencode", TransferEncoding::UuEncode},    {"uue", TransferEncoding::UuEncode},
    };
    for (const Known& known : kKnown)
        if (token == known.token) return known.encoding;
    defects.Add(Defect::UnknownTransferEncoding);
    return TransferEncoding::Unknown;
}

std::optional<Partial> PartialOf(const ContentType& type, Defects& defects) {
    if (type.type != "message" || type.subtype != "partial") return std::nullopt;
    const ParameterValue* id = type.parameters.Find("id");
    const ParameterValue* number = type.parameters.Find("number");
    const ParameterValue* total = type.parameters.Find("total");
    Partial partial;
    std::optional<std::uint32_t> parsedNumber = number ? PartNumber(number->bytes) : std::nullopt;
    // A fragment can't be placed without an id and its number, so lacking either gives nothing.
    if (!id || id->bytes.empty() || !parsedNumber) {
        defects.Add(Defect::InvalidPartial);
        return std::nullopt;
    }
    partial.id = id->bytes;
    partial.number = *parsedNumber;
    if (total) {
        partial.total = PartNumber(total->bytes);
        // A bad total is noted but doesn't lose the fragment: "number=3; total=2" keeps both
        // numbers, and an unreadable total is left unset. A missing one is no defect, as RFC 2046
        // requires it only on the last fragment.
        if (!partial.total || partial.number > *partial.total) defects.Add(Defect::InvalidPartial);
    }
    return partial;
}

std::wstring ParameterText(const ParameterValue& value, Defects& defects) {
    // An extended value (RFC 2231) names its own charset; a plain one is searched for encoded
    // words instead.
    if (value.extended) return ToUtf16(value.charset, value.bytes, defects);
    return DecodeEncodedWords(value.bytes, defects);
}

std::optional<std::wstring> AttachmentName(const ContentDisposition& disposition, const ContentType& type,
                                           Defects& defects) {
    // The disposition's filename wins; a blank or missing one falls through to the type's name
    // parameter.
    if (std::optional<std::wstring> name = NameFrom(disposition.parameters.Find("filename"), defects)) return name;
    return NameFrom(type.parameters.Find("name"), defects);
}

PartHeader ReadPartHeader(const Header& header) {
    PartHeader part;
    // Copied first, so the defects found below add to the header's own; a later assignment would
    // wipe them.
    part.defects = header.defects;
    if (const Field* field = MimeField(header, "Content-Type", part.defects))
        part.type = ParseContentType(field->value, part.defects);
    if (const Field* field = MimeField(header, "Content-Disposition", part.defects))
        part.disposition = ParseContentDisposition(field->value, part.defects);
    if (const Field* field = MimeField(header, "Content-Transfer-Encoding", part.defects))
        part.encoding = ParseTransferEncoding(field->value, part.defects);
    // Must follow the parsing above, as both this and PartialOf read the parameters it stored.
    part.name = AttachmentName(part.disposition, part.type, part.defects);
    part.partial = PartialOf(part.type, part.defects);
    return part;
}

}  // namespace tolvane::archiver::mime
