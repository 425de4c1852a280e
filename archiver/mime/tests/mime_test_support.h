#pragma once
// What the header side's tests share: text as UTF-8 for comparing (the host build's
// wchar_t is wider than Windows', so wide literals beyond the BMP would differ), and
// defects as names for messages.

#include <string>
#include <string_view>

#include "archiver/mime/charset.h"
#include "archiver/mime/defects.h"

namespace tolvane::archiver::mime::testing {

inline std::string U8(std::wstring_view text) { return Utf16ToUtf8(text); }

inline std::string DefectNames(Defects defects) {
    std::string names;
    for (unsigned i = 0; i < static_cast<unsigned>(Defect::kCount); ++i)
        if (defects.Has(static_cast<Defect>(i))) names += std::string(names.empty() ? "" : ", ") + DefectText(static_cast<Defect>(i));
    return names.empty() ? "none" : names;
}

inline Defects DefectsOf(std::initializer_list<Defect> kinds) {
    Defects defects;
    for (const Defect kind : kinds) defects.Add(kind);
    return defects;
}

}  // namespace tolvane::archiver::mime::testing
