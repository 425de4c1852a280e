#include "archiver/uu/begin_line.h"

namespace tolvane::archiver::uu {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

}  // namespace

bool IsBeginLine(std::string_view line) {
    // Checked first, so the loop's nine reads stay inside the line.
    if (line.size() < kShortestBeginLine) return false;
    for (std::size_t i = 0; i < kBeginLineCheckedBytes; ++i)
        if (!FitsBeginLineAt(i, static_cast<unsigned char>(line[i]))) return false;
    return true;
}

std::optional<BeginLine> ParseBeginLine(std::string_view line) {
    if (!IsBeginLine(line)) return std::nullopt;
    constexpr std::size_t kModeStart = 6;
    std::size_t at = kModeStart;
    while (at < line.size() && IsOctalDigit(line[at])) ++at;
    // The mode takes every octal digit in a row: "begin 644755" gives mode 644755 and an empty
    // name.
    BeginLine parsed{line.substr(kModeStart, at - kModeStart), line.substr(at)};
    while (!parsed.name.empty() && IsBlank(parsed.name.front())) parsed.name.remove_prefix(1);
    while (!parsed.name.empty() && IsBlank(parsed.name.back())) parsed.name.remove_suffix(1);
    return parsed;
}

}  // namespace tolvane::archiver::uu
