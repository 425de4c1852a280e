/*
 * Checks the placement text forms in both directions: tables of accepted and refused input for the
 * two parsers, then a round trip through the formatters. Each table row runs under a trace holding
 * its text, so a failure names the input, and the EXPECT checks let the remaining rows run.
 */
#include "settings/placement_text.h"

#include <gtest/gtest.h>

#include <climits>

#include "tests/support/test_support.h"

namespace tolvane {
namespace {

using testing::Utf8;

// The twenty nines would not fit even in a long long, so they prove that the parser stops early.
// "007" is accepted although it would be written back as "7".
TEST(PlacementText, DecimalNumbers) {
    struct Case {
        const wchar_t* text;
        std::optional<int> expected;
    } cases[] = {
        {L"0", 0},
        {L"96", 96},
        {L"-32000", -32000},
        {L"007", 7},
        {L"2147483647", INT_MAX},
        {L"-2147483648", INT_MIN},
        {L"2147483648", std::nullopt},   // one past the top
        {L"-2147483649", std::nullopt},  // one past the bottom
        {L"99999999999999999999", std::nullopt},
        {L"", std::nullopt},
        {L"-", std::nullopt},
        {L"+5", std::nullopt},
        {L" 5", std::nullopt},
        {L"5 ", std::nullopt},
        {L"1e3", std::nullopt},
        {L"0x10", std::nullopt},
        {L"max", std::nullopt},
        {L"\x0663", std::nullopt},  // an Arabic-Indic digit is not a decimal digit here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        EXPECT_EQ(ParseDecimal(c.text), c.expected);
    }
}

// Refused rows break the comma count, leave a field empty or put a stray character in one.
// "-1,-1,-8,-8" is accepted because the parser does not judge whether the numbers form a
// rectangle.
TEST(PlacementText, FourNumbers) {
    struct Case {
        const wchar_t* text;
        std::optional<FourInts> expected;
    } cases[] = {
        {L"192,105,735,660", FourInts{192, 105, 735, 660}},
        {L"-1,-1,-8,-8", FourInts{-1, -1, -8, -8}},
        {L"0,0,0,0", FourInts{0, 0, 0, 0}},
        {L"1,2,3", std::nullopt},
        {L"1,2,3,4,5", std::nullopt},
        {L"1,2,3,4,", std::nullopt},
        {L",1,2,3,4", std::nullopt},
        {L"1,,3,4", std::nullopt},
        {L"1;2;3;4", std::nullopt},
        {L"1, 2, 3, 4", std::nullopt},
        {L"a,b,c,d", std::nullopt},
        {L"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.text));
        EXPECT_EQ(ParseFourInts(c.text), c.expected);
    }
}

// What is written must read back as the same numbers.
TEST(PlacementText, WrittenFormsReadBack) {
    const FourInts samples[] = {{192, 105, 735, 660}, {-32000, -32000, -8, -8}, {INT_MIN, 0, INT_MAX, -1}};
    for (const FourInts& values : samples) {
        const std::wstring text = FormatFourInts(values);
        SCOPED_TRACE(Utf8(text));
        EXPECT_EQ(ParseFourInts(text), values);
        EXPECT_EQ(ParseDecimal(FormatDecimal(values[0])), values[0]);
    }
    // Exact text is pinned here because the round trip alone would still pass if formatter and
    // parser both changed their separator.
    EXPECT_EQ(FormatFourInts({1, -2, 3, 40}), L"1,-2,3,40");
    EXPECT_EQ(ScreenSizeSuffix(1024, 768), L"(1024x768)");
}

}  // namespace
}  // namespace tolvane
