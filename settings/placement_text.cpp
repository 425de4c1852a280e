/*
 * Turns numbers and four-number lists into text and back, with both list functions built on the
 * single-number ones so that each field obeys the same rules.
 */
#include "settings/placement_text.h"

#include <climits>

namespace tolvane {

std::wstring FormatDecimal(int value) { return std::to_wstring(value); }

std::wstring FormatFourInts(const FourInts& values) {
    std::wstring text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += L',';
        text += FormatDecimal(values[i]);
    }
    return text;
}

std::wstring ScreenSizeSuffix(int width, int height) {
    return L"(" + FormatDecimal(width) + L"x" + FormatDecimal(height) + L")";
}

std::optional<int> ParseDecimal(std::wstring_view text) {
    const bool negative = !text.empty() && text.front() == L'-';
    if (negative) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    long long value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + (c - L'0');
        // Checking after each digit keeps value far from overflow however long the text is. The
        // extra one admits 2147483648, the magnitude of INT_MIN; without a minus sign it is
        // refused after the loop.
        if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
    }
    if (negative) return static_cast<int>(-value);
    if (value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<FourInts> ParseFourInts(std::wstring_view text) {
    FourInts values{};
    for (size_t i = 0; i < values.size(); ++i) {
        const size_t comma = text.find(L',');
        const bool last = i + 1 == values.size();
        // The first three fields need a comma after them and the fourth must have none: "1,2,3"
        // fails at the third field, "1,2,3,4," at the fourth.
        if (last != (comma == std::wstring_view::npos)) return std::nullopt;
        const std::optional<int> value = ParseDecimal(text.substr(0, comma));
        if (!value) return std::nullopt;
        values[i] = *value;
        if (!last) text.remove_prefix(comma + 1);
    }
    return values;
}

}  // namespace tolvane
