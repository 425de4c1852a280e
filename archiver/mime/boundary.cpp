/*
 * Finds a multipart's boundary string and tells which lines of its body are boundary lines.
 * BoundaryOf takes the string from the parsed parameters once; MatchBoundary then tests a single
 * line against it and keeps nothing between calls.
 */
#include "archiver/mime/boundary.h"

#include "archiver/mime/ascii.h"

namespace tolvane::archiver::mime {

std::optional<std::string> BoundaryOf(const ContentType& type, Defects& defects) {
    const ParameterValue* value = type.parameters.Find("boundary");
    std::string boundary = value ? value->bytes : std::string();
    while (!boundary.empty() && IsBlank(boundary.back())) boundary.pop_back();
    if (boundary.empty()) {
        defects.Add(Defect::MissingBoundary);
        return std::nullopt;
    }
    if (boundary.size() > kMaxBoundaryBytes) {
        defects.Add(Defect::BoundaryTooLong);
        return std::nullopt;
    }
    return boundary;
}

BoundaryLine MatchBoundary(std::string_view line, std::string_view boundary) {
    // LF goes before CR, so that CR LF loses both bytes.
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (boundary.empty() || line.size() < boundary.size() + 2 || !line.starts_with("--") ||
        line.substr(2, boundary.size()) != boundary)
        return BoundaryLine::None;
    std::string_view rest = line.substr(2 + boundary.size());
    const bool close = rest.starts_with("--");
    if (close) rest.remove_prefix(2);
    // Anything but blanks here means a longer word: with boundary "ab", the line "--abc" leaves
    // "c" and is no match.
    for (const char c : rest)
        if (!IsBlank(c)) return BoundaryLine::None;
    return close ? BoundaryLine::Close : BoundaryLine::Delimiter;
}

}  // namespace tolvane::archiver::mime
