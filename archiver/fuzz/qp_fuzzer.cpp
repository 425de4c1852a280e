// The quoted-printable decoder over arbitrary text. Checks beyond the sanitizers:
// - a slow reference written here, a line at a time (binascii.a2b_qp's escapes, RFC
//   2045's blanks at line ends dropped), gives the same bytes and malformed count, for
//   inputs whose blank runs fit the decoder's hold (longer ones are the unit tests');
// - fed in random pieces, the decoder gives what it gives whole.
// Seeds (TOLVANE_FUZZ_WHOLE_SEEDS) are our encoder's text: none may have a defect.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archiver/encodings/quoted_printable.h"
#include "archiver/fuzz/encoding_fuzz.h"

namespace tolvane::fuzz::encodings {
namespace {

using namespace tolvane::archiver::encodings;

struct Outcome {
    std::string text;
    uint64_t malformed = 0;
    bool operator==(const Outcome&) const = default;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// A line's content less its trailing blanks; a soft break when it ends in a '=' that
// starts no escape.
void DecodeLine(const std::string& line, bool lineEnd, const std::string& ending, Outcome& o) {
    size_t end = line.size();
    while (end > 0 && IsBlank(line[end - 1])) --end;
    const std::string t = line.substr(0, end);
    for (size_t i = 0; i < t.size();) {
        if (t[i] != '=') {
            o.text += t[i++];
        } else if (i + 1 == t.size()) {
            return;  // soft line break (or, at the data's end, a dropped '=')
        } else if (t[i + 1] == '=') {
            o.text += '=';
            i += 2;
        } else if (i + 2 < t.size() && IsHex(t[i + 1]) && IsHex(t[i + 2])) {
            o.text += static_cast<char>(HexValue(t[i + 1]) << 4 | HexValue(t[i + 2]));
            i += 3;
        } else {
            ++o.malformed;
            o.text += t[i++];
        }
    }
    if (lineEnd) o.text += ending;
}

Outcome Reference(const std::string& in) {
    Outcome o;
    size_t start = 0;
    while (start <= in.size()) {
        const size_t lf = in.find('\n', start);
        const bool lineEnd = lf != std::string::npos;
        std::string line = in.substr(start, (lineEnd ? lf : in.size()) - start);
        std::string ending = "\n";
        if (lineEnd && !line.empty() && line.back() == '\r') {
            line.pop_back();
            ending = "\r\n";
        }
        DecodeLine(line, lineEnd, ending, o);
        if (!lineEnd) break;
        start = lf + 1;
    }
    return o;
}

Outcome Decode(std::span<const uint8_t> in, uint32_t pieceSeed) {
    QuotedPrintableDecoder decoder;
    Outcome o;
    std::vector<uint8_t> room;
    const std::vector<size_t> pieces = pieceSeed ? Pieces(in.size(), pieceSeed) : std::vector<size_t>{in.size()};
    size_t at = 0;
    for (const size_t piece : pieces) {
        room.resize(QuotedPrintableDecoder::MaxOutput(piece));
        const size_t n = decoder.Decode(in.subspan(at, piece), room.data());
        Check(n <= QuotedPrintableDecoder::MaxOutput(piece), "wrote past MaxOutput");
        o.text.append(room.begin(), room.begin() + static_cast<ptrdiff_t>(n));
        at += piece;
    }
    room.resize(QuotedPrintableDecoder::MaxOutput(0));
    o.text.append(room.begin(), room.begin() + static_cast<ptrdiff_t>(decoder.Finish(room.data())));
    o.malformed = decoder.defects().malformedEscapes;
    return o;
}

bool BlankRunsFitTheHold(const std::string& in) {
    size_t run = 0;
    for (const char c : in) {
        run = IsBlank(c) ? run + 1 : 0;
        if (run >= QuotedPrintableDecoder::kMaxHeldBlanks) return false;
    }
    return true;
}

}  // namespace
}  // namespace tolvane::fuzz::encodings

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using namespace tolvane::fuzz::encodings;
    const std::span<const uint8_t> input(bytes, size);
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    const Outcome whole = Decode(input, 0);
    if (BlankRunsFitTheHold(text)) Check(whole == Reference(text), "the decoder differs from the reference");
    Check(Decode(input, SeedOf(input)) == whole, "fed in pieces, the decoder gives other bytes");
    if (WholeSeeds()) Check(whole.malformed == 0, "a seed has a malformed escape");
    return 0;
}
