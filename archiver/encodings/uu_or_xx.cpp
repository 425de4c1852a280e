// Relies on uuencoding's layout as archiver/uu/data_line judges it: count from the first
// character, then up to two check characters past the padded groups; a uu line may have
// lost its trailing blanks, so fewer characters than the count asks still read as uu.
#include "archiver/encodings/uu_or_xx.h"

#include "archiver/encodings/xx_data_line.h"

namespace tolvane::archiver::encodings {
namespace {

bool IsUuCharacter(char c) { return c >= ' ' && c <= '`'; }

bool ReadsAsUu(std::string_view line) {
    if (line.empty() || !IsUuCharacter(line[0])) return false;
    const size_t count = static_cast<size_t>((line[0] - ' ') & 63);
    if (count == 0) return false;  // an end line, which says nothing of the alphabet
    const size_t padded = 4 * ((count + 2) / 3);
    if (line.size() - 1 > padded + 2) return false;
    for (const char c : line.substr(1))
        if (!IsUuCharacter(c)) return false;
    return true;
}

bool ReadsAsXx(std::string_view line) {
    const XxDataLine judged = ClassifyXxLine(line);
    if (judged.kind != XxLineKind::Data || judged.count == 0) return false;
    for (const char c : line.substr(1))
        if (XxValue(c) < 0) return false;
    return true;
}

}  // namespace

LineEncoding JudgeDataLine(std::string_view line) {
    const bool uu = ReadsAsUu(line), xx = ReadsAsXx(line);
    if (uu == xx) return LineEncoding::Unknown;
    return uu ? LineEncoding::Uu : LineEncoding::Xx;
}

}  // namespace tolvane::archiver::encodings
