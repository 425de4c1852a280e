#include "archiver/uu_extract.h"

#include <windows.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archiver/entry_name.h"
#include "archiver/safe_writer.h"
#include "archiver/unpack_error.h"

namespace tolvane::unpack {
namespace {

constexpr size_t kReadSize = 1 << 20;
constexpr size_t kOutputSize = 1 << 20;

// Hands out the lines of the input one by one, without their line ends (CR LF, LF or a
// lone CR). A line views the reader's buffer and lasts until the next call. A line longer
// than the buffer comes out in buffer-sized pieces; no uuencoded line is anywhere near.
class LineReader {
public:
    // The buffer is left uninitialised: a small input touches only the pages it fills.
    explicit LineReader(const InputFile& input) : input_(input), buffer_(new char[kReadSize]) {}

    // The bytes from the current position on: at least want of them unless the input
    // ends first (want must be far below the buffer's size). They last until the next call.
    std::string_view Ahead(size_t want) {
        while (end_ - begin_ < want && !atEnd_) Fill();
        return std::string_view(buffer_.get() + begin_, end_ - begin_);
    }

    // Moves past one line of count bytes (its line end included) of what Ahead gave.
    void SkipLine(size_t count) {
        begin_ += count;
        ++lineNumber_;
    }

    // The number of the line handed out or skipped last, from 1.
    uint64_t lineNumber() const { return lineNumber_; }

    bool Next(std::string_view& line) {
        size_t scan = begin_;
        for (;;) {
            const char* data = buffer_.get();
            size_t i = scan;
            while (i < end_ && data[i] != '\n' && data[i] != '\r') ++i;
            // A CR as the last byte read may be the first half of CR LF: read on to see.
            const bool needMore = i == end_ || (data[i] == '\r' && i + 1 == end_);
            if (needMore && !atEnd_) {
                const size_t moved = Fill();
                if (moved != kNoRoom) {
                    scan = i - moved;
                    continue;
                }
            }
            if (i == end_ && begin_ == end_) return false;
            ++lineNumber_;
            line = std::string_view(data + begin_, i - begin_);
            size_t next = i;
            if (next < end_) next += (data[next] == '\r' && next + 1 < end_ && data[next + 1] == '\n') ? 2 : 1;
            begin_ = next;
            return true;
        }
    }

private:
    static constexpr size_t kNoRoom = static_cast<size_t>(-1);

    // Moves the unread bytes to the front and reads more after them. Gives how far the
    // bytes moved, or kNoRoom when the buffer is full of one line. Sets atEnd_ at the end.
    size_t Fill() {
        const size_t moved = begin_;
        if (moved == 0 && end_ == kReadSize) return kNoRoom;
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        const size_t got = input_.ReadSomeAt(offset_, buffer_.get() + end_, kReadSize - end_);
        offset_ += got;
        end_ += got;
        if (got == 0) atEnd_ = true;
        return moved;
    }

    const InputFile& input_;
    std::unique_ptr<char[]> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    uint64_t offset_ = 0;
    uint64_t lineNumber_ = 0;
    bool atEnd_ = false;
};

// Characters 32 (blank) to 96 (backquote) carry six bits each; blank and backquote both
// stand for zero. Every other character is marked invalid.
constexpr unsigned char kInvalid = 0x80;
constexpr std::array<unsigned char, 256> MakeTable() {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = (c >= 32 && c <= 96) ? static_cast<unsigned char>((c - 32) & 63) : kInvalid;
    return table;
}
constexpr std::array<unsigned char, 256> kSixBits = MakeTable();

unsigned SixBits(char c) { return kSixBits[static_cast<unsigned char>(c)]; }

constexpr size_t kMaxLineBytes = 63;  // the count character's largest value

enum class LineKind {
    Data,     // a complete data line (its padding may be missing)
    Short,    // some significant characters missing, as when trailing blanks were
              // stripped in transit; taken only if the block goes on after it
    Invalid,  // not part of a block: the block was cut short before it
};

struct DataLine {
    LineKind kind;
    size_t count = 0;  // bytes the line carries
};

// Judges a line by its count character and length; its characters are checked while
// decoding.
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

// Decodes the count bytes of a classified line into to (room for kMaxLineBytes + 3);
// missing characters count as zero. False when a character of the line is not one of
// uuencoding's.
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

std::string_view TrimEnd(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool IsEndLine(std::string_view line) { return TrimEnd(line) == "end"; }

// "begin", blank, octal mode, blank, name. Trailing blanks belong to the line, not the
// name (editors and mailers add them). Gives the name's bytes.
std::optional<std::string> ParseBeginLine(std::string_view line) {
    if (line.substr(0, 6) != "begin ") return std::nullopt;
    size_t at = 6;
    const size_t modeStart = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '7') ++at;
    if (at == modeStart || at >= line.size() || line[at] != ' ') return std::nullopt;
    const std::string_view name = TrimEnd(line.substr(at + 1));
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

// Begin lines carry no encoding: take UTF-8 when the bytes are valid UTF-8, else the
// system's ANSI code page (what the news reader that saved the message used).
std::wstring DecodeName(const std::string& bytes) {
    const int size = static_cast<int>(bytes.size());
    UINT codePage = CP_UTF8;
    int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length <= 0) {
        codePage = CP_ACP;
        length = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    }
    std::wstring name(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), size, name.data(), length);
    return name;
}

// The longest line the quick path takes: count, 84 characters, CR LF.
constexpr size_t kLongestPlainLine = 1 + 4 * 21 + 2;

// The quick path for the usual data line: a count, exactly its padded characters, and a
// line end right after them. Decodes it into to (room for kMaxLineBytes + 3) and gives
// the bytes the line and its line end take in ahead; 0 when the line is anything else
// (then the careful path judges it). The count of bytes decoded goes to count.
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

enum class BlockEnd {
    Complete,
    CutShort,  // the data stopped without an end line: the input ended, or other text follows
    BadLine,   // a line where data must be cannot be decoded (xxencoding, say, or damage)
};

// Collects decoded bytes and hands them to the writer in large pieces. Uninitialised, so
// a small block touches only the pages it fills.
class OutputBuffer {
public:
    explicit OutputBuffer(SafeFileWriter& writer) : writer_(writer), bytes_(new char[kOutputSize + kMaxLineBytes + 3]) {}

    // Room for one decoded line; Add(count) keeps count bytes of it.
    char* Room() { return bytes_.get() + used_; }
    void Add(size_t count) {
        used_ += count;
        if (used_ >= kOutputSize) Flush();
    }
    void Append(const std::string& bytes) {
        std::memcpy(Room(), bytes.data(), bytes.size());
        Add(bytes.size());
    }
    void Flush() {
        writer_.Write(bytes_.get(), used_);
        used_ = 0;
    }

private:
    SafeFileWriter& writer_;
    std::unique_ptr<char[]> bytes_;
    size_t used_ = 0;
};

// Decodes the block's lines up to its end line, flushing to writer as they pile up.
// When a line that cannot belong to the block stops it, that line is kept in stopLine.
// A line right after the begin line that is not data, or one of a data line's full
// length holding characters outside the alphabet, is a line that cannot be decoded;
// any other line that is not data, after some data, is text after a block cut short.
BlockEnd DecodeBlock(LineReader& reader, SafeFileWriter& writer, std::optional<std::string>& stopLine) {
    OutputBuffer out(writer);
    bool anyData = false;
    std::optional<std::string> shortLine;  // bytes of a short line, held until the block goes on
    char held[kMaxLineBytes + 3];          // the line after it, until the short one is out
    for (;;) {
        size_t count = 0;
        char* const to = shortLine ? held : out.Room();
        if (const size_t taken = DecodePlainLine(reader.Ahead(kLongestPlainLine), to, count)) {
            // A data line after a short one: the short one was data cut by transit.
            if (shortLine) {
                out.Append(*shortLine);
                shortLine.reset();
                std::memcpy(out.Room(), held, count);
            }
            reader.SkipLine(taken);
            out.Add(count);
            anyData = true;
            continue;
        }
        std::string_view line;
        if (!reader.Next(line)) return BlockEnd::CutShort;
        if (IsEndLine(line)) {
            if (shortLine) out.Append(*shortLine);
            out.Flush();
            return BlockEnd::Complete;
        }
        const DataLine data = Classify(line);
        char bytes[kMaxLineBytes + 3];
        if (data.kind == LineKind::Invalid || !DecodeLine(line, data.count, bytes)) {
            stopLine = std::string(line);
            return anyData && data.kind != LineKind::Data ? BlockEnd::CutShort : BlockEnd::BadLine;
        }
        anyData = true;
        if (shortLine) {
            out.Append(*shortLine);
            shortLine.reset();
        }
        if (data.kind == LineKind::Short) {
            shortLine = std::string(bytes, data.count);
        } else {
            std::memcpy(out.Room(), bytes, data.count);
            out.Add(data.count);
        }
    }
}

// The start of a line for a report: printable ASCII as it is, other bytes as \xNN.
std::wstring Excerpt(std::string_view line) {
    constexpr size_t kShown = 40;
    std::wstring text;
    for (const char c : line.substr(0, kShown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127) {
            text += static_cast<wchar_t>(byte);
        } else {
            static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
            text += {L'\\', L'x', kHex[byte >> 4], kHex[byte & 15]};
        }
    }
    if (line.size() > kShown) text += L"...";
    return text;
}

class UuExtractor {
public:
    UuExtractor(const InputFile& input, TargetFolder& target, const UnpackOptions& options, Report& report)
        : reader_(input), target_(target), options_(options), report_(report) {}

    unsigned Run() {
        unsigned blocks = 0;
        std::optional<std::string> carried;
        std::string_view line;
        for (;;) {
            std::optional<std::string> name;
            if (carried) {
                name = ParseBeginLine(*carried);
                carried.reset();
            } else if (reader_.Next(line)) {
                name = ParseBeginLine(line);
            } else {
                break;
            }
            if (!name) continue;
            ++blocks;
            Block(DecodeName(*name), carried);
        }
        return blocks;
    }

private:
    void Block(const std::wstring& givenName, std::optional<std::string>& stopLine) {
        const std::wstring name(WithoutFolderPart(givenName));
        const CheckedName checked = CheckEntryName(name);
        if (checked.problem != NameProblem::None) {
            report_.Skipped(givenName, DescribeNameProblem(checked.problem) + L"; not decoded");
            return;
        }
        if (checked.isFolder) {  // only a bare name ending in a separator gets here
            report_.Skipped(givenName, DescribeNameProblem(NameProblem::Empty) + L"; not decoded");
            return;
        }
        try {
            const std::wstring path = target_.Resolve(checked.relative);
            const PathKind existing = KindAt(path);
            if (existing == PathKind::Folder) throw UnpackError(L"a folder of that name exists");
            if (existing == PathKind::File && !options_.overwrite)
                throw UnpackError(L"a file of that name already exists; not overwritten");
            SafeFileWriter writer(path);
            const BlockEnd end = DecodeBlock(reader_, writer, stopLine);
            if (end == BlockEnd::CutShort)
                throw UnpackError(L"the uuencoded data is cut short (no end line); not decoded");
            if (end == BlockEnd::BadLine)
                throw UnpackError(L"line " + std::to_wstring(reader_.lineNumber()) + L" cannot be decoded as uuencoding (\"" +
                                  Excerpt(*stopLine) + L"\"); not decoded");
            writer.Commit(nullptr, options_.overwrite);
            ++report_.extracted;
        } catch (const UnpackError& error) {
            report_.Failed(name, error.text());
        }
    }

    LineReader reader_;
    TargetFolder& target_;
    const UnpackOptions& options_;
    Report& report_;
};

}  // namespace

unsigned ExtractUuencoded(const InputFile& input, TargetFolder& target, const UnpackOptions& options, Report& report) {
    return UuExtractor(input, target, options, report).Run();
}

}  // namespace tolvane::unpack
