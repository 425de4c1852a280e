#include "archiver/uu/data_line.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tolvane::archiver::uu {
namespace {

// Characters 32 (blank) to 96 (backquote) carry six bits each; blank and backquote both
// stand for zero. Every other character is marked invalid.
constexpr unsigned char kInvalid = 0x80;
constexpr std::array<unsigned char, 256> MakeTable() {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = (c >= 32 && c <= 96) ? static_cast<unsigned char>((c - 32) & 63) : kInvalid;
    return table;
}
constexpr std::array<unsigned char, 256> kSixBits = MakeTable();

unsigned SixBits(char c) { return kSixBits[static_cast<unsigned char>(c)]; }

// Two groups (eight characters) at once, as the bytes of one 64-bit word: each character
// less 32 and masked to six bits, the four of a group joined into 24 bits, written high
// byte first. Writes six bytes and two of slack. Sets a top bit of bad when a character
// lies outside blank to backquote (the tests for a byte below or above a bound that
// hold for a whole word at once; borrows and carries only arise from such bytes).
void DecodeTwoGroups(const char* chars, char* to, uint64_t& bad) {
    static_assert(std::endian::native == std::endian::little);
    constexpr uint64_t kEachByte = 0x0101010101010101ull;
    uint64_t x;
    std::memcpy(&x, chars, 8);
    bad |= ((x - kEachByte * 32) & ~x) | ((x + kEachByte * (127 - 96)) | x);
    const uint64_t sixBits = (x - kEachByte * 32) & (kEachByte * 63);
    const uint64_t twelveBits = ((sixBits & 0x003F003F003F003Full) << 6) | ((sixBits >> 8) & 0x003F003F003F003Full);
    const uint64_t groups = ((twelveBits & 0x00000FFF00000FFFull) << 12) | ((twelveBits >> 16) & 0x00000FFF00000FFFull);
    const uint64_t first = __builtin_bswap32(static_cast<uint32_t>(groups)) >> 8;
    const uint64_t second = __builtin_bswap32(static_cast<uint32_t>(groups >> 32)) >> 8;
    const uint64_t bytes = first | second << 24;
    std::memcpy(to, &bytes, 8);
}

// Decodes the groups of four characters at chars into to (room for 3 * groups + 2), three
// bytes a group, and gives false when a character is not one of uuencoding's. No branch
// per character.
bool DecodeGroups(const char* chars, size_t groups, char* to) {
    uint64_t bad = 0;
    for (; groups >= 2; groups -= 2, chars += 8, to += 6) DecodeTwoGroups(chars, to, bad);
    unsigned seen = 0;
    if (groups == 1) {
        const unsigned a = SixBits(chars[0]);
        const unsigned b = SixBits(chars[1]);
        const unsigned c = SixBits(chars[2]);
        const unsigned d = SixBits(chars[3]);
        seen = a | b | c | d;
        to[0] = static_cast<char>(a << 2 | b >> 4);
        to[1] = static_cast<char>(b << 4 | c >> 2);
        to[2] = static_cast<char>(c << 6 | d);
    }
    return (bad & 0x8080808080808080ull) == 0 && (seen & kInvalid) == 0;
}
static_assert(3 * 21 + 2 <= kMaxLineBytes + 3, "a line's decoding room holds the slack");

#if defined(__x86_64__) || defined(__i386__)
// Four groups (sixteen characters) at a time with SSSE3, the rest as above: the characters
// less 32 and masked to six bits; pairs joined into 12 bits, then pairs of those into 24;
// the three bytes of each group put in order. Stores 16 bytes for every 12 decoded.
__attribute__((target("ssse3"))) bool DecodeGroupsSsse3(const char* chars, size_t groups, char* to) {
    const __m128i blank = _mm_set1_epi8(32), backquote = _mm_set1_epi8(96), sixBits = _mm_set1_epi8(63);
    const __m128i joinPairs = _mm_set1_epi32(0x01400140);   // first * 64 + second, per byte pair
    const __m128i joinQuads = _mm_set1_epi32(0x00011000);   // first * 4096 + second, per word pair
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    __m128i bad = _mm_setzero_si128();
    for (; groups >= 4; groups -= 4, chars += 16, to += 12) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars));
        // Signed compares: bytes from 128 up count as below blank.
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpgt_epi8(blank, x), _mm_cmpgt_epi8(x, backquote)));
        const __m128i bits = _mm_and_si128(_mm_sub_epi8(x, blank), sixBits);
        const __m128i groupsOf24 = _mm_madd_epi16(_mm_maddubs_epi16(bits, joinPairs), joinQuads);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(groupsOf24, order));
    }
    return _mm_movemask_epi8(bad) == 0 && DecodeGroups(chars, groups, to);
}

static_assert(12 * (21 / 4 - 1) + 16 <= kMaxLineBytes + 3, "a line's decoding room holds the last store");

// The processor's features are read here rather than left to the runtime's own start-up
// code, which is not sure to have run before this initialiser.
bool HasSsse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}

const bool kHaveSsse3 = HasSsse3();

bool DecodeGroupsQuickly(const char* chars, size_t groups, char* to) {
    return kHaveSsse3 ? DecodeGroupsSsse3(chars, groups, to) : DecodeGroups(chars, groups, to);
}
#else
bool DecodeGroupsQuickly(const char* chars, size_t groups, char* to) { return DecodeGroups(chars, groups, to); }
#endif

}  // namespace

DataLine Classify(std::string_view line) {
    if (line.empty()) return {LineKind::Data, 0};  // a zero-length line whose blank was stripped
    const unsigned count = SixBits(line[0]);
    if (count & kInvalid) return {LineKind::Invalid};
    const size_t bodySize = line.size() - 1;
    const size_t significant = (count * 4 + 2) / 3;
    const size_t padded = 4 * ((count + 2) / 3);
    // Some encoders add a check character or two after the data.
    if (bodySize > padded + 2) return {LineKind::Invalid};
    return {bodySize < significant ? LineKind::Short : LineKind::Data, count};
}

bool DecodeLine(std::string_view line, size_t count, char* to) {
    if (line.empty()) return true;
    const size_t padded = 4 * ((count + 2) / 3);
    std::string_view body = line.substr(1);
    unsigned seen = 0;
    for (size_t i = padded; i < body.size(); ++i) seen |= SixBits(body[i]);
    char chars[4 * 21];
    if (body.size() < padded) {
        std::memset(chars, '`', padded);
        std::memcpy(chars, body.data(), body.size());
        body = std::string_view(chars, padded);
    }
    return DecodeGroups(body.data(), padded / 4, to) && (seen & kInvalid) == 0;
}

size_t DecodePlainLine(std::string_view ahead, char* to, size_t& count) {
    if (ahead.size() < 2) return 0;
    const unsigned bytes = SixBits(ahead[0]);
    if (bytes == 0 || (bytes & kInvalid)) return 0;
    const size_t groups = (bytes + 2) / 3;
    const size_t length = 1 + 4 * groups;
    if (ahead.size() <= length) return 0;
    const char lineEnd = ahead[length];
    if (lineEnd != '\n' && lineEnd != '\r') return 0;
    if (!DecodeGroupsQuickly(ahead.data() + 1, groups, to)) return 0;
    count = bytes;
    // A CR with nothing after it ends the input (Ahead gave all there was to see).
    const bool crlf = lineEnd == '\r' && length + 1 < ahead.size() && ahead[length + 1] == '\n';
    return length + (crlf ? 2 : 1);
}

}  // namespace tolvane::archiver::uu
