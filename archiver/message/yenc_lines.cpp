/*
 * Turns one yEnc keyword line into a struct, or into nothing when the line is refused. Each parser
 * first has Arguments check the keyword, then picks out values with ValueOf and converts them with
 * Decimal, Number or Crc. Those converters take an optional and pass an absent value on as
 * nothing, so a missing keyword and a malformed value look the same to the caller. No state is
 * kept between lines.
 */
#include "archiver/message/yenc_lines.h"

namespace tolvane::archiver::message {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The value of key= among the words of text (a word starts after a blank), up to the next
// blank; nothing when it is not there. The first one counts.
std::optional<std::string_view> ValueOf(std::string_view text, std::string_view key) {
    for (size_t at = 0; at < text.size();) {
        while (at < text.size() && IsBlank(text[at])) ++at;
        size_t end = at;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        const std::string_view word = text.substr(at, end - at);
        // The key must fill the word up to its "=", so looking for crc32 passes over pcrc32=. A
        // bare "size=" gives an empty value, which the converters refuse.
        if (word.size() > key.size() && word.substr(0, key.size()) == key && word[key.size()] == '=')
            return word.substr(key.size() + 1);
        at = end;
    }
    return std::nullopt;
}

std::optional<uint64_t> Decimal(std::optional<std::string_view> digits, uint64_t largest) {
    // Nineteen digits at most, leading zeros included: 9999999999999999999 still fits in 64 bits,
    // so the sum below cannot wrap before it is compared with largest.
    if (!digits || digits->empty() || digits->size() > 19) return std::nullopt;
    uint64_t value = 0;
    for (const char c : *digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > largest) return std::nullopt;
    return value;
}

std::optional<uint32_t> Number(std::optional<std::string_view> digits) {
    const std::optional<uint64_t> value = Decimal(digits, UINT32_MAX);
    if (!value) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

// 8 hex digits, or 16 of which the low 32 bits are the CRC; either case.
std::optional<uint32_t> Crc(std::optional<std::string_view> digits) {
    // Sixteen hex digits fill value exactly; one more would shift the top digit out.
    if (!digits || digits->empty() || digits->size() > 16) return std::nullopt;
    uint64_t value = 0;
    for (const char c : *digits) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value << 4 | digit;
    }
    // The cast drops the high half: 00000000deadbeef and deadbeef both give 0xDEADBEEF.
    return static_cast<uint32_t>(value);
}

// The keyword's arguments: the line after "=ybegin", "=ypart" or "=yend" and a blank.
std::optional<std::string_view> Arguments(std::string_view line, std::string_view keyword) {
    if (line.substr(0, keyword.size()) != keyword) return std::nullopt;
    const std::string_view rest = line.substr(keyword.size());
    // A longer word that merely starts with the keyword, such as "=ypartial", is refused; the
    // keyword alone passes with empty arguments.
    if (!rest.empty() && !IsBlank(rest.front())) return std::nullopt;
    return rest;
}

}  // namespace

std::optional<YencBegin> ParseYencBegin(std::string_view line) {
    const std::optional<std::string_view> arguments = Arguments(line, "=ybegin");
    if (!arguments) return std::nullopt;
    // name= runs to the end of the line; the keywords are read before it only.
    const size_t nameAt = arguments->find(" name=");
    if (nameAt == std::string_view::npos) return std::nullopt;
    // Cutting here keeps words inside a file name from being read as keywords: in "size=10 name=a
    // part=2.bin" the part= belongs to the name.
    const std::string_view before = arguments->substr(0, nameAt + 1);
    std::string_view name = arguments->substr(nameAt + 6);
    YencBegin begin;
    // Some posters put the part's line on this one, after the name.
    const size_t partAt = name.find(" =ypart ");
    if (partAt != std::string_view::npos) {
        const std::string_view part = name.substr(partAt + 8);
        // Values that do not parse stay empty here and do not refuse the line.
        begin.partBegin = Decimal(ValueOf(part, "begin"), kLargestYencFile);
        begin.partEnd = Decimal(ValueOf(part, "end"), kLargestYencFile);
        name = name.substr(0, partAt);
    }
    const std::optional<uint64_t> size = Decimal(ValueOf(before, "size"), kLargestYencFile);
    // Only a missing or unusable size refuses the line at this point; part, total and line may
    // stay empty.
    if (!size) return std::nullopt;
    begin.name = std::string(Trimmed(name));
    begin.size = *size;
    begin.part = Number(ValueOf(before, "part"));
    begin.total = Number(ValueOf(before, "total"));
    begin.line = Decimal(ValueOf(before, "line"), UINT32_MAX);
    return begin;
}

std::optional<YencPart> ParseYencPart(std::string_view line) {
    const std::optional<std::string_view> arguments = Arguments(line, "=ypart");
    if (!arguments) return std::nullopt;
    const std::optional<uint64_t> begin = Decimal(ValueOf(*arguments, "begin"), kLargestYencFile);
    const std::optional<uint64_t> end = Decimal(ValueOf(*arguments, "end"), kLargestYencFile);
    // Both ends are included, so begin=1 end=1 is a part of one byte, and begin=1 end=0 is
    // refused.
    if (!begin || !end || *begin == 0 || *end < *begin) return std::nullopt;
    return YencPart{*begin, *end};
}

std::optional<YencEnd> ParseYencEnd(std::string_view line) {
    const std::optional<std::string_view> arguments = Arguments(line, "=yend");
    if (!arguments) return std::nullopt;
    YencEnd end;
    // Every field may stay empty, so a bare "=yend" still counts as an end line.
    end.size = Decimal(ValueOf(*arguments, "size"), kLargestYencFile);
    end.part = Number(ValueOf(*arguments, "part"));
    end.partCrc = Crc(ValueOf(*arguments, "pcrc32"));
    end.crc = Crc(ValueOf(*arguments, "crc32"));
    return end;
}

}  // namespace tolvane::archiver::message
