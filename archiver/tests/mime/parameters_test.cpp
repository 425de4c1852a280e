// RFC 2231: extended values, continuations in any order, their faults and limits, and
// which value counts when a name comes in several forms.
#include "archiver/mime/parameters.h"

#include <gtest/gtest.h>

#include <vector>

#include "archiver/tests/mime/mime_test_support.h"

namespace tolvane::archiver::mime {
namespace {

using testing::DefectNames;
using testing::DefectsOf;

// Runs whole field values through ParseStructured, hands the raw parameters it yields to
// Parameters, and checks what Parameters puts together for a name. Both stages write to one
// Defects object, so the faults expected are those of the two together. A table covers extended
// values, numbered sections and competing forms of one name. Two smaller tests cover a full set of
// sections, built by hand without the parser, and the order of the results.
struct Case {
    const char* what;
    // Joined straight onto "attachment", so each string has to bring its own leading semicolon.
    std::string params;  // after "attachment"
    // The bytes after percent decoding, not converted from their charset: the iso-8859-1 row
    // expects the single byte E9 for %E9.
    const char* bytes;   // filename's value; nullptr: none
    // Expected in the spelling the field used, and empty when the value has no prefix; not
    // compared where bytes is nullptr.
    const char* charset;
    const char* language;
    Defects defects;
};

// The rows fix a ranking: the whole extended value beats sections, and sections beat the plain
// form, with the clash reported as RepeatedParameter. Percent signs are decoded only in sections
// whose name ends in a star, so a%41 in filename*0* followed by %41 in filename*1 gives aA%41.
// Section 255 is kept and 256 dropped.
const std::vector<Case>& Cases() {
    // Built once, on the first call. One expected value is split after \x9C because a hex escape
    // takes in every hex digit that follows, and the b and e of "bersicht" would be read as part
    // of it.
    static const std::vector<Case> cases = {
        {"plain", "; filename=\"a b.txt\"", "a b.txt", "", "", {}},
        {"extended", "; filename*=UTF-8''%C3%A9t%C3%A9.txt", "\xC3\xA9t\xC3\xA9.txt", "UTF-8", "", {}},
        {"extended with a language", "; filename*=iso-8859-1'en-us'r%E9sum%E9.doc", "r\xE9sum\xE9.doc", "iso-8859-1",
         "en-us", {}},
        {"extended, hex in lower case", "; filename*=utf-8''%c3%a9", "\xC3\xA9", "utf-8", "", {}},
        {"extended, quoted though RFC 2231 says not", "; filename*=\"utf-8''a%20b.txt\"", "a b.txt", "utf-8", "", {}},
        {"extended without the charset's apostrophes", "; filename*=a%20b.txt", "a b.txt", "", "", {}},
        {"a '%' that encodes nothing", "; filename*=utf-8''100%.txt%4", "100%.txt%4", "utf-8", "",
         DefectsOf({Defect::BadPercentEncoding})},
        {"continuations", "; filename*0=\"long-\"; filename*1=\"name\"; filename*2=\".txt\"", "long-name.txt", "", "", {}},
        {"continuations out of order", "; filename*2=\".txt\"; filename*0=\"long-\"; filename*1=\"name\"",
         "long-name.txt", "", "", {}},
        {"encoded continuations, the charset in the first",
         "; filename*0*=UTF-8''%C3%9Cber; filename*1*=sicht%2E; filename*2=pdf", "\xC3\x9C" "bersicht.pdf", "UTF-8",
         "", {}},
        {"a plain section keeps its percent signs", "; filename*0*=utf-8''a%41; filename*1=%41", "aA%41", "utf-8", "", {}},
        {"only section 0 has the prefix; later apostrophes are the name's",
         "; filename*0*=utf-8''it; filename*1*=%27s'x'y", "it's'x'y", "utf-8", "", {}},
        {"a plain section 0 has no prefix", "; filename*0=a'b'c; filename*1*=%41", "a'b'cA", "", "", {}},
        {"a missing section: the rest joined in order", "; filename*0=a; filename*2=c", "ac", "", "",
         DefectsOf({Defect::MissingSection})},
        {"no section 0", "; filename*1=b; filename*2=c", "bc", "", "", DefectsOf({Defect::MissingSection})},
        {"a section number too large is dropped", "; filename*0=a; filename*256=z; filename*1=b", "ab", "", "",
         DefectsOf({Defect::SectionNumberTooLarge})},
        {"a section number of forty digits", "; filename*0=a; filename*9999999999999999999999999999999999999999=z",
         "a", "", "", DefectsOf({Defect::SectionNumberTooLarge})},
        {"the largest section number kept", "; filename*255=z", "z", "", "", DefectsOf({Defect::MissingSection})},
        {"leading zeros in a section number", "; filename*00=a; filename*01=b", "ab", "", "", {}},
        {"a section given twice: the first counts", "; filename*0=a; filename*0=x; filename*1=b", "ab", "", "",
         DefectsOf({Defect::RepeatedParameter})},
        {"the plain form and the extended one: the extended counts",
         "; filename=\"fallback.txt\"; filename*=utf-8''real.txt", "real.txt", "utf-8", "",
         DefectsOf({Defect::RepeatedParameter})},
        {"extended first, plain after: the extended still counts",
         "; filename*=utf-8''real.txt; filename=\"fallback.txt\"", "real.txt", "utf-8", "",
         DefectsOf({Defect::RepeatedParameter})},
        {"sections and the plain form", "; filename=short.txt; filename*0=lo; filename*1=ng.txt", "long.txt", "", "",
         DefectsOf({Defect::RepeatedParameter})},
        {"the whole extended value and sections: the whole counts",
         "; filename*0=sec; filename*=utf-8''whole; filename*1=tion", "whole", "utf-8", "",
         DefectsOf({Defect::RepeatedParameter})},
        {"the plain form twice: the first counts", "; filename=first.txt; filename=second.txt", "first.txt", "", "",
         DefectsOf({Defect::RepeatedParameter})},
        {"names match without regard to case", "; FileName*0=a; FILENAME*1=b", "ab", "", "", {}},
        {"a star not followed by a number is part of the name", "; filename*x=odd", nullptr, "", "", {}},
        {"only too-large sections: no value", "; filename*300=z", nullptr, "", "",
         DefectsOf({Defect::SectionNumberTooLarge})},
        {"none", "; size=3", nullptr, "", "", {}},
    };
    return cases;
}

TEST(ParametersTest, Rfc2231Assembly) {
    for (const Case& row : Cases()) {
        SCOPED_TRACE(row.what);
        Defects defects;
        const StructuredValue parsed = ParseStructured("attachment" + row.params, defects);
        const Parameters parameters(parsed.parameters, defects);
        const ParameterValue* value = parameters.Find("filename");
        // Past this line a non-null value means row.bytes is a real string to compare with. A
        // mismatch ends the test and leaves the later rows unrun.
        ASSERT_EQ(value != nullptr, row.bytes != nullptr);
        if (value) {
            EXPECT_EQ(value->bytes, row.bytes);
            EXPECT_EQ(value->charset, row.charset);
            EXPECT_EQ(value->language, row.language);
        }
        // Stands outside the if because rows without a value can still expect a fault, as
        // filename*300=z does.
        EXPECT_EQ(DefectNames(defects), DefectNames(row.defects));
    }
}

// Every section of the largest number there may be, given backwards: assembled in order,
// each byte once.
TEST(ParametersTest, AllSectionsBackwards) {
    std::vector<RawParameter> raw;
    std::string expected;
    // Each section is a parameter of its own, so the count stays within both limits. The letters
    // start over after z, so two neighbouring sections swapped would show.
    for (std::size_t i = 0; i < kMaxSections && i < kMaxParameters; ++i) expected += static_cast<char>('a' + i % 26);
    // Compares before it decrements, so the body sees the count less one down to 0 and no wrapped
    // unsigned index.
    for (std::size_t i = std::min(kMaxSections, kMaxParameters); i-- > 0;)
        raw.push_back({"name*" + std::to_string(i), std::string(1, expected[i]), true, false});
    Defects defects;
    const Parameters parameters(raw, defects);
    ASSERT_NE(parameters.Find("name"), nullptr);
    EXPECT_EQ(parameters.Find("name")->bytes, expected);
    EXPECT_FALSE(defects.Any());
}

TEST(ParametersTest, OrderOfFirstAppearanceIsKept) {
    Defects defects;
    // b is met first through its section 1, and its section 0 comes only after a. It still takes
    // first place, and its bytes join by section number, giving b=12.
    const StructuredValue parsed = ParseStructured("x; b*1=2; a=1; b*0=1; c=3", defects);
    const Parameters parameters(parsed.parameters, defects);
    std::string names;
    for (const Parameter& p : parameters.all()) names += p.name + "=" + p.value.bytes + ";";
    EXPECT_EQ(names, "b=12;a=1;c=3;");
}

}  // namespace
}  // namespace tolvane::archiver::mime
