/*
 * Finds the part counter in a decoded subject line, cuts it out, and looks for a file name in what
 * remains. ReadSubject tries CounterAt at the start of each run of digits and keeps the last
 * success, whose begin and end mark what to erase. The name search runs after that cut, quoted
 * names before bare words. The helpers share no state and pass positions in the text; letters and
 * digits are the ASCII ones only.
 */
#include "archiver/mime/subject.h"

#include <vector>

#include "archiver/mime/content_fields.h"

namespace tolvane::archiver::mime {
namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t'; }
bool IsDigitW(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsAlnum(wchar_t c) { return IsDigitW(c) || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// Needs at <= text.size(), or the subtraction wraps; lowerWord must be in lower case, since only
// text is folded.
bool WordAt(std::wstring_view text, std::size_t at, std::wstring_view lowerWord) {
    if (text.size() - at < lowerWord.size()) return false;
    for (std::size_t i = 0; i < lowerWord.size(); ++i)
        if (Lower(text[at + i]) != lowerWord[i]) return false;
    return true;
}

std::size_t SkipSpace(std::wstring_view text, std::size_t at) {
    while (at < text.size() && IsSpace(text[at])) ++at;
    return at;
}

// The number whose digits start at at (six at most: a longer run makes none): its value and
// where they end.
std::optional<std::uint32_t> Number(std::wstring_view text, std::size_t& at) {
    const std::size_t start = at;
    std::uint32_t value = 0;
    while (at < text.size() && IsDigitW(text[at])) {
        // Stopping at a seventh digit keeps value below 1000000, so the multiplication cannot
        // overflow; a run such as "20240131" makes no number.
        if (at - start == 6) return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(text[at] - L'0');
        ++at;
    }
    if (at == start || value > kMaxPartNumber) return std::nullopt;
    return value;
}

// The counter whose first number starts at start, looking around it for brackets and
// "part". start is the first digit of a run.
std::optional<PartCounter> CounterAt(std::wstring_view text, std::size_t start) {
    std::size_t at = start;
    const std::optional<std::uint32_t> number = Number(text, at);
    if (!number) return std::nullopt;
    // at still marks the end of the digits, so afterNumber > at below tells whether a blank
    // followed: "2 of 5" passes, "2of5" does not, while a slash needs no blank.
    std::size_t afterNumber = SkipSpace(text, at);
    bool slash = false;
    if (afterNumber < text.size() && text[afterNumber] == L'/') {
        slash = true;
        at = SkipSpace(text, afterNumber + 1);
    } else if (afterNumber > at && WordAt(text, afterNumber, L"of") && afterNumber + 2 < text.size() &&
               IsSpace(text[afterNumber + 2])) {
        at = SkipSpace(text, afterNumber + 2);
    } else {
        return std::nullopt;
    }
    if (at >= text.size() || !IsDigitW(text[at])) return std::nullopt;
    const std::optional<std::uint32_t> total = Number(text, at);
    if (!total || *total == 0) return std::nullopt;
    PartCounter counter{*number, *total, start, at};

    // Left: blanks, then "part", then a bracket, each optional.
    std::size_t left = start;
    while (left > 0 && IsSpace(text[left - 1])) --left;
    bool named = false;
    std::size_t partStart = start;
    // The letter check keeps "depart 2/5" from being taken as named; it is then judged as a bare
    // counter.
    if (left >= 4 && WordAt(text, left - 4, L"part") && (left == 4 || !IsAlnum(text[left - 5]))) {
        named = true;
        left -= 4;
        partStart = left;
        while (left > 0 && IsSpace(text[left - 1])) --left;
    }
    // The two brackets need not be of one kind. In "x (part 2/5)" left is 3 here, so begin becomes
    // 2 and end 12, the length of the line.
    const bool opened = left > 0 && (text[left - 1] == L'(' || text[left - 1] == L'[');
    std::size_t right = SkipSpace(text, at);
    if (opened && right < text.size() && (text[right] == L')' || text[right] == L']')) {
        counter.begin = left - 1;
        counter.end = right + 1;
        return counter;
    }
    // Not bracketed: word boundaries on both sides.
    // "part" was found after a byte that is no letter or digit; a bare number must not
    // follow a slash or a dot either, or "1.2/3" and "a/2/5" would be counters.
    if (!named && start > 0 && (IsAlnum(text[start - 1]) || text[start - 1] == L'/' || text[start - 1] == L'.'))
        return std::nullopt;
    if (at < text.size() && (IsAlnum(text[at]) || text[at] == L'/')) return std::nullopt;
    if (at + 1 < text.size() && text[at] == L'.' && IsAlnum(text[at + 1])) return std::nullopt;
    // A bare "7/5" ends here, while "(7/5)" has already returned above, and "part 7/5" or "7 of 5"
    // is kept as given.
    if (!named && slash && counter.number > counter.total) return std::nullopt;
    if (named) counter.begin = partStart;
    return counter;
}

std::wstring Collapsed(std::wstring_view text) {
    std::wstring out;
    for (const wchar_t c : text) {
        if (IsSpace(c)) {
            // A blank is written only after something else, so leading ones never appear and at
            // most one can trail, which the pop below takes. A tab becomes a blank.
            if (!out.empty() && out.back() != L' ') out += L' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == L' ') out.pop_back();
    return out;
}

bool IsEdgePunctuation(wchar_t c) {
    return std::wstring_view(L"()[]{}<>\"',;:!?").find(c) != std::wstring_view::npos;
}

// "name.ext": a stem, a dot, one to five letters or digits, and not a number ("1.5").
bool HasExtension(std::wstring_view word) {
    const std::size_t dot = word.rfind(L'.');
    if (dot == std::wstring_view::npos || dot == 0 || word.size() - dot - 1 < 1 || word.size() - dot - 1 > 5)
        return false;
    bool letters = false;
    for (std::size_t i = dot + 1; i < word.size(); ++i) {
        if (!IsAlnum(word[i])) return false;
        letters = letters || !IsDigitW(word[i]);
    }
    // Digits alone after the dot need a stem with something other than digits and dots: "set.001"
    // passes, "1.5" and "1.2.3" do not.
    bool stemLetters = false;
    for (std::size_t i = 0; i < dot; ++i) stemLetters = stemLetters || !(IsDigitW(word[i]) || word[i] == L'.');
    return letters || stemLetters;
}

std::optional<std::wstring> QuotedName(std::wstring_view text) {
    std::optional<std::wstring> first;
    // Quotes are paired left to right, and a lone last one ends the search. A quoted name with an
    // extension wins at once, so 'my "best" "b.jpg"' gives b.jpg; failing that, the first one that
    // is not blank is taken.
    for (std::size_t open = text.find(L'"'); open != std::wstring_view::npos;) {
        const std::size_t close = text.find(L'"', open + 1);
        if (close == std::wstring_view::npos) break;
        const std::wstring_view inside = text.substr(open + 1, close - open - 1);
        std::wstring_view name = inside;
        while (!name.empty() && IsSpace(name.front())) name.remove_prefix(1);
        while (!name.empty() && IsSpace(name.back())) name.remove_suffix(1);
        const std::wstring trimmed(name);
        if (!trimmed.empty()) {
            if (HasExtension(trimmed)) return trimmed;
            if (!first) first = trimmed;
        }
        open = text.find(L'"', close + 1);
    }
    return first;
}

std::optional<std::wstring> WordName(std::wstring_view text) {
    std::optional<std::wstring> last;
    // After blanks at the end of the line the word comes out empty, which HasExtension refuses,
    // and at = end still finishes the loop.
    for (std::size_t at = 0; at < text.size();) {
        at = SkipSpace(text, at);
        std::size_t end = at;
        while (end < text.size() && !IsSpace(text[end])) ++end;
        std::wstring_view word = text.substr(at, end - at);
        while (!word.empty() && IsEdgePunctuation(word.front())) word.remove_prefix(1);
        while (!word.empty() && IsEdgePunctuation(word.back())) word.remove_suffix(1);
        if (HasExtension(word)) last = std::wstring(word);
        at = end;
    }
    return last;
}

}  // namespace

SubjectParts ReadSubject(std::wstring_view subject) {
    SubjectParts parts;
    for (std::size_t at = 0; at < subject.size(); ++at) {
        if (!IsDigitW(subject[at]) || (at > 0 && IsDigitW(subject[at - 1]))) continue;
        // A later counter replaces an earlier one: '[1/3] - "a.rar" yEnc (01/50)' gives number 1
        // and total 50, and "[1/3]" stays in withoutCounter.
        if (std::optional<PartCounter> counter = CounterAt(subject, at)) parts.counter = counter;
    }
    std::wstring rest(subject);
    if (parts.counter) rest.erase(parts.counter->begin, parts.counter->end - parts.counter->begin);
    parts.withoutCounter = Collapsed(rest);
    // Names are sought in rest, not in withoutCounter, so runs of blanks inside a quoted name
    // survive.
    parts.fileName = QuotedName(rest);
    if (!parts.fileName) parts.fileName = WordName(rest);
    return parts;
}

}  // namespace tolvane::archiver::mime
