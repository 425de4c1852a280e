#pragma once
// What was wrong in a message's header, as kinds. The readers here never throw over a
// header: they take what can be taken, note each kind of fault once, and go on, so one bad
// field never costs the message's other attachments. The program words them, as it words
// every failure (program/failure_text.cpp); nothing here does.

#include <cstdint>

namespace tolvane::archiver::mime {

enum class Defect : std::uint8_t {
    // The header block.
    FieldTooLong,             // a field past kMaxFieldBytes: its first bytes kept
    TooManyFields,            // fields past kMaxFields: dropped
    HeaderTooLong,            // fields past kMaxHeaderBytes in all: dropped
    FirstLineIsContinuation,  // a folded line with no field before it: dropped
    MisplacedEnvelope,        // an mbox "From " line inside a header: dropped
    FieldWithoutName,         // a line starting with ':': dropped
    BodyWithoutBlankLine,     // the body began without the empty line that ends a header
    HeaderWithoutEnd,         // the input ended inside the header
    RepeatedField,            // a MIME field given twice: the first one read
    // Structured fields and their parameters.
    InvalidContentType,       // no type/subtype: read as text/plain
    InvalidDisposition,
    UnknownTransferEncoding,
    UnclosedQuote,
    UnclosedComment,
    JunkInField,              // text where a ';' or a parameter was due: skipped
    ParameterWithoutValue,
    RepeatedParameter,        // a parameter given twice: which one counts is in parameters.h
    TooManyParameters,        // parameters past kMaxParameters: dropped
    // RFC 2231.
    MissingSection,           // a continuation's section numbers have a gap
    SectionNumberTooLarge,    // a section at kMaxSections or above: dropped
    BadPercentEncoding,       // a '%' not followed by two hex digits: kept as it is
    // RFC 2047.
    MalformedEncodedWord,     // "=?" that does not make an encoded-word: kept as text
    // Charsets.
    UnknownCharset,           // read as unlabelled text
    CharsetNotInstalled,      // known, but this system cannot convert it: read as unlabelled
    BytesNotConverted,        // bytes the charset does not define: replaced
    // message/partial and multipart.
    InvalidPartial,           // number or total missing, not a number, or out of range
    MissingBoundary,
    BoundaryTooLong,          // past kMaxBoundaryBytes: the part is read as one body
    kCount
};

class Defects {
public:
    void Add(Defect defect) { bits_ |= Bit(defect); }
    void Add(Defects other) { bits_ |= other.bits_; }
    bool Has(Defect defect) const { return (bits_ & Bit(defect)) != 0; }
    bool Any() const { return bits_ != 0; }
    bool operator==(const Defects&) const = default;

private:
    static constexpr std::uint64_t Bit(Defect defect) { return std::uint64_t{1} << static_cast<unsigned>(defect); }
    static_assert(static_cast<unsigned>(Defect::kCount) <= 64);
    std::uint64_t bits_ = 0;
};

}  // namespace tolvane::archiver::mime
