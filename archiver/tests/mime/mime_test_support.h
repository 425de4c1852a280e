#pragma once
// What the header side's tests share: text as UTF-8 for comparing (the host build's
// wchar_t is wider than Windows', so wide literals beyond the BMP would differ), and
// defects by their names, for a failing case to show.

#include <iterator>
#include <string>
#include <string_view>

#include "archiver/mime/charset.h"
#include "archiver/mime/defects.h"

namespace tolvane::archiver::mime::testing {

inline std::string U8(std::wstring_view text) { return Utf16ToUtf8(text); }

inline constexpr const char* kDefectNames[] = {
    "FieldTooLong",
    "TooManyFields",
    "HeaderTooLong",
    "FirstLineIsContinuation",
    "MisplacedEnvelope",
    "FieldWithoutName",
    "BodyWithoutBlankLine",
    "HeaderWithoutEnd",
    "RepeatedField",
    "InvalidContentType",
    "InvalidDisposition",
    "UnknownTransferEncoding",
    "UnclosedQuote",
    "UnclosedComment",
    "JunkInField",
    "ParameterWithoutValue",
    "RepeatedParameter",
    "TooManyParameters",
    "MissingSection",
    "SectionNumberTooLarge",
    "BadPercentEncoding",
    "MalformedEncodedWord",
    "UnknownCharset",
    "CharsetNotInstalled",
    "BytesNotConverted",
    "InvalidPartial",
    "MissingBoundary",
    "BoundaryTooLong",
};
static_assert(std::size(kDefectNames) == static_cast<std::size_t>(Defect::kCount));

inline std::string DefectNames(Defects defects) {
    std::string names;
    for (std::size_t i = 0; i < std::size(kDefectNames); ++i) {
        if (!defects.Has(static_cast<Defect>(i))) continue;
        if (!names.empty()) names += ", ";
        names += kDefectNames[i];
    }
    return names.empty() ? "none" : names;
}

inline Defects DefectsOf(std::initializer_list<Defect> kinds) {
    Defects defects;
    for (const Defect kind : kinds) defects.Add(kind);
    return defects;
}

}  // namespace tolvane::archiver::mime::testing
