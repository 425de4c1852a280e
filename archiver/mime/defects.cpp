#include "archiver/mime/defects.h"

namespace tolvane::archiver::mime {

const char* DefectText(Defect defect) {
    switch (defect) {
    case Defect::FieldTooLong: return "a header field is too long; its end was left out";
    case Defect::TooManyFields: return "the header has too many fields; the last ones were left out";
    case Defect::HeaderTooLong: return "the header is too long; its last fields were left out";
    case Defect::FirstLineIsContinuation: return "the header starts with a folded line, which was left out";
    case Defect::MisplacedEnvelope: return "a \"From \" line inside the header was left out";
    case Defect::FieldWithoutName: return "a header line without a field name was left out";
    case Defect::BodyWithoutBlankLine: return "the body starts without an empty line after the header";
    case Defect::HeaderWithoutEnd: return "the header does not end";
    case Defect::RepeatedField: return "a MIME header field is given twice; the first was read";
    case Defect::InvalidContentType: return "the content type is not valid; read as text/plain";
    case Defect::InvalidDisposition: return "the content disposition is not valid";
    case Defect::UnknownTransferEncoding: return "the transfer encoding is unknown";
    case Defect::UnclosedQuote: return "a quoted string does not end";
    case Defect::UnclosedComment: return "a comment does not end";
    case Defect::JunkInField: return "a header field holds text out of place, which was skipped";
    case Defect::ParameterWithoutValue: return "a parameter has no value";
    case Defect::RepeatedParameter: return "a parameter is given twice";
    case Defect::TooManyParameters: return "a field has too many parameters; the last ones were left out";
    case Defect::MissingSection: return "a continued parameter lacks sections";
    case Defect::SectionNumberTooLarge: return "a continued parameter has a section number too large";
    case Defect::BadPercentEncoding: return "a parameter has a '%' that encodes no byte";
    case Defect::MalformedEncodedWord: return "an encoded word is malformed and was kept as text";
    case Defect::UnknownCharset: return "a charset is unknown";
    case Defect::CharsetNotInstalled: return "a charset cannot be converted on this system";
    case Defect::BytesNotConverted: return "text holds bytes its charset does not define";
    case Defect::InvalidPartial: return "a message/partial part's number or total is not valid";
    case Defect::MissingBoundary: return "a multipart has no boundary";
    case Defect::BoundaryTooLong: return "a multipart's boundary is too long";
    case Defect::kCount: break;
    }
    return "unknown defect";
}

}  // namespace tolvane::archiver::mime
