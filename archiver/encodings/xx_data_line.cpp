// Relies on nothing but the alphabet: the line's layout is uuencoding's, as
// archiver/uu/data_line judges it (up to two check characters after the data allowed).
#include "archiver/encodings/xx_data_line.h"

#include <array>
#include <cstring>

namespace tolvane::archiver::encodings {
namespace {

// A character's position is its value, so '+' is 0, 'h' is 45 and 'z' is 63.
constexpr char kAlphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

constexpr std::array<signed char, 256> MakeTable() {
    std::array<signed char, 256> table{};
    for (auto& entry : table) entry = -1;
    // Stopping at 64 leaves out the string's terminating NUL, which stays -1.
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return table;
}
constexpr std::array<signed char, 256> kValues = MakeTable();

// A character outside the alphabet counts as zero (the line is refused all the same).
unsigned SixBits(char c) {
    const int value = kValues[static_cast<unsigned char>(c)];
    return value < 0 ? 0 : static_cast<unsigned>(value);
}

}  // namespace

// The cast keeps bytes above 127 from becoming negative indexes where char is signed.
int XxValue(char c) { return kValues[static_cast<unsigned char>(c)]; }

XxDataLine ClassifyXxLine(std::string_view line) {
    if (line.empty()) return {XxLineKind::Invalid};
    const int count = XxValue(line[0]);
    if (count < 0) return {XxLineKind::Invalid};
    const size_t bodySize = line.size() - 1;
    // Characters that carry data bits, rounded up: a count of 1 needs 2, though its padded group
    // has 4.
    const size_t significant = (static_cast<size_t>(count) * 4 + 2) / 3;
    const size_t padded = 4 * ((static_cast<size_t>(count) + 2) / 3);
    if (bodySize > padded + 2) return {XxLineKind::Invalid};
    return {bodySize < significant ? XxLineKind::Short : XxLineKind::Data, static_cast<size_t>(count)};
}

bool DecodeXxLine(std::string_view line, size_t count, char* to) {
    // Must come before substr(1), which throws on an empty view.
    if (line.empty()) return count == 0;
    const size_t padded = 4 * ((count + 2) / 3);
    std::string_view body = line.substr(1);
    bool valid = true;
    // Covers check characters too, so a bad one gives false although the bytes are still decoded.
    for (const char c : body) valid &= XxValue(c) >= 0;
    // Room for 63 bytes' characters; a larger count would overrun it.
    char chars[4 * 21];
    std::memset(chars, '+', sizeof chars);
    std::memcpy(chars, body.data(), std::min(body.size(), padded));
    // Whole groups are written, up to two bytes past count.
    for (size_t group = 0; group < padded / 4; ++group) {
        const char* g = chars + 4 * group;
        const unsigned a = SixBits(g[0]), b = SixBits(g[1]), c = SixBits(g[2]), d = SixBits(g[3]);
        // "Eq3o" is 16, 54, 5, 52, giving 67, 97, 116 ("Cat"); the casts drop bits above the
        // eighth.
        to[3 * group] = static_cast<char>(a << 2 | b >> 4);
        to[3 * group + 1] = static_cast<char>(b << 4 | c >> 2);
        to[3 * group + 2] = static_cast<char>(c << 6 | d);
    }
    return valid;
}

}  // namespace tolvane::archiver::encodings
