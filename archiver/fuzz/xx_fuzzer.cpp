// xxencoded lines and the uu-or-xx judge over arbitrary text, a line at a time. Checks
// beyond the sanitizers: a reference written here (the layout by arithmetic on the
// alphabet's string) judges and decodes every line alike, and the judge's verdict agrees
// with which of two plain readers, uu's and xx's, take the line.
// Seeds (TOLVANE_FUZZ_WHOLE_SEEDS) are our encoder's lines: each must be a whole data line.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "archiver/encodings/uu_or_xx.h"
#include "archiver/encodings/xx_data_line.h"
#include "archiver/fuzz/encoding_fuzz.h"

namespace tolvane::fuzz::encodings {
namespace {

using namespace tolvane::archiver::encodings;

constexpr std::string_view kXx = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

int XxOf(char c) {
    const size_t at = kXx.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

bool AllIn(std::string_view body, bool (*in)(char)) {
    for (const char c : body)
        if (!in(c)) return false;
    return true;
}

bool IsXx(char c) { return XxOf(c) >= 0; }
bool IsUu(char c) { return c >= ' ' && c <= '`'; }

void CheckLine(std::string_view line) {
    const XxDataLine judged = ClassifyXxLine(line);
    // The reference judgement.
    XxLineKind kind = XxLineKind::Invalid;
    size_t count = 0;
    if (!line.empty() && XxOf(line[0]) >= 0) {
        count = static_cast<size_t>(XxOf(line[0]));
        const size_t chars = line.size() - 1, groups = (count + 2) / 3;
        if (chars <= 4 * groups + 2) kind = chars * 3 < count * 4 ? XxLineKind::Short : XxLineKind::Data;
    }
    Check(judged.kind == kind, "an xx line judged otherwise than the reference");
    if (kind == XxLineKind::Invalid) return;
    Check(judged.count == count, "an xx line's count differs from the reference");
    char ours[kXxMaxLineBytes + 3];
    const bool valid = DecodeXxLine(line, count, ours);
    Check(valid == AllIn(line.substr(1), IsXx), "an xx line's characters judged otherwise than the reference");
    // The reference decoding: bit by bit, six from each character, missing ones zero.
    for (size_t byte = 0; byte < count; ++byte) {
        unsigned value = 0;
        for (size_t bit = 8 * byte; bit < 8 * byte + 8; ++bit) {
            const size_t at = 1 + bit / 6;
            const int six = at < line.size() ? XxOf(line[at]) : 0;
            value = value << 1 | ((six < 0 ? 0 : six) >> (5 - bit % 6) & 1);
        }
        Check(static_cast<uint8_t>(ours[byte]) == value, "an xx line decoded otherwise than the reference");
    }
    if (WholeSeeds()) Check(kind == XxLineKind::Data && valid, "a seed line is not a whole xx data line");
}

void CheckJudge(std::string_view line) {
    const LineEncoding verdict = JudgeDataLine(line);
    if (verdict == LineEncoding::Unknown) return;
    const bool xx = ClassifyXxLine(line).kind == XxLineKind::Data && ClassifyXxLine(line).count > 0 &&
                    AllIn(line.substr(1), IsXx);
    bool uu = !line.empty() && IsUu(line[0]) && line[0] != ' ' && line[0] != '`' && AllIn(line.substr(1), IsUu);
    if (uu) uu = line.size() - 1 <= 4 * ((static_cast<size_t>(line[0] - ' ') + 2) / 3) + 2;
    Check(verdict == LineEncoding::Xx ? xx && !uu : uu && !xx, "the judge's verdict is not the readers'");
}

}  // namespace
}  // namespace tolvane::fuzz::encodings

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using namespace tolvane::fuzz::encodings;
    std::string_view text(reinterpret_cast<const char*>(bytes), size);
    tolvane::archiver::encodings::UuOrXx body;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        CheckLine(line);
        CheckJudge(line);
        body.AddLine(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return 0;
}
