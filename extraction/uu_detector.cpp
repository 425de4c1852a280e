#include "extraction/uu_detector.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/handles.h"
#include "common/messages.h"
#include "common/win_error.h"

namespace tolvane {
namespace {

constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kEndOfInput = 26;

// "begin ", three octal digits, then at least three more bytes (the mode text, everything
// after "begin ", must have six). Nothing after the digits is looked at.
constexpr std::size_t kBeginPrefixLength = 9;
constexpr std::size_t kBeginLineLength = 12;

bool MatchesBeginAt(std::size_t position, unsigned char byte) {
    if (position < 6) return byte == static_cast<unsigned char>("begin "[position]);
    return byte >= '0' && byte <= '7';
}

#if defined(__SSE2__)

// First byte in [at, end) that is a line feed, a carriage return or code 26, else end.
const char* FindBreakCandidate(const char* at, const char* end) {
    const __m128i lf = _mm_set1_epi8(static_cast<char>(kLineFeed));
    const __m128i cr = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
    const __m128i eof = _mm_set1_epi8(static_cast<char>(kEndOfInput));
    auto hits = [&](const char* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, eof));
        return static_cast<unsigned>(_mm_movemask_epi8(m));
    };
    while (end - at >= 64) {
        const unsigned a = hits(at), b = hits(at + 16), c = hits(at + 32), d = hits(at + 48);
        if (a | b | c | d) {
            const std::uint64_t mask = a | (b << 16) | (static_cast<std::uint64_t>(c) << 32) |
                                       (static_cast<std::uint64_t>(d) << 48);
            return at + __builtin_ctzll(mask);
        }
        at += 64;
    }
    while (end - at >= 16) {
        if (const unsigned m = hits(at)) return at + __builtin_ctz(m);
        at += 16;
    }
    while (at != end) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte == kLineFeed || byte == kCarriageReturn || byte == kEndOfInput) return at;
        ++at;
    }
    return end;
}

#else

// Word-at-a-time search for targets without SSE2 (the plain i686 build).
using Word = std::uintptr_t;
constexpr Word kOnes = ~Word{0} / 0xFF;
constexpr Word kHighs = kOnes * 0x80;

Word ZeroBytes(Word v) { return (v - kOnes) & ~v & kHighs; }

const char* FindBreakCandidate(const char* at, const char* end) {
    while (static_cast<std::size_t>(end - at) >= sizeof(Word)) {
        Word v;
        std::memcpy(&v, at, sizeof v);
        // The lowest flagged byte is exact; only bytes above a real hit can be false.
        const Word m = ZeroBytes(v ^ (kOnes * kLineFeed)) | ZeroBytes(v ^ (kOnes * kCarriageReturn)) |
                       ZeroBytes(v ^ (kOnes * kEndOfInput));
        if (m) return at + __builtin_ctzll(m) / 8;
        at += sizeof(Word);
    }
    while (at != end) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte == kLineFeed || byte == kCarriageReturn || byte == kEndOfInput) return at;
        ++at;
    }
    return end;
}

#endif

LeadByteTable BuildSystemLeadBytes() {
    LeadByteTable table{};
    for (unsigned b = 0; b < 256; ++b) table[b] = ::IsDBCSLeadByte(static_cast<BYTE>(b)) != FALSE;
    return table;
}

}  // namespace

const LeadByteTable& SystemLeadBytes() {
    static const LeadByteTable table = BuildSystemLeadBytes();
    return table;
}

BeginLineScanner::BeginLineScanner(const LeadByteTable& leadBytes) : lead_(leadBytes), anyLead_(false) {
    for (bool isLead : lead_) anyLead_ = anyLead_ || isLead;
}

bool BeginLineScanner::Feed(std::string_view bytes) {
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at != end && !found_ && !ended_) {
        // Once the piece's answer is settled its other bytes do not matter: jump to the
        // next byte that may end the piece, the line or the input.
        if (PieceDecided() && !inLead_ && !afterCr_) {
            at = SkipToBreakCandidate(at, end);
            if (at == end) break;
        }
        TakeByte(static_cast<unsigned char>(*at++));
    }
    return !found_ && !ended_;
}

bool BeginLineScanner::Finish() {
    if (!ended_ && !found_) {
        EndLine();
        ended_ = true;
    }
    return found_ || pendingMatch_;
}

bool BeginLineScanner::PieceDecided() const { return !piece_.prefixOk || piece_.length >= kBeginLineLength; }

// Called at a character boundary. Leaves inLead_ telling whether the returned byte is the
// trail of a double-byte character: bytes of lead value pair off from the last boundary, so
// an odd run of them just before it means the last one is a lead byte waiting for it.
const char* BeginLineScanner::SkipToBreakCandidate(const char* at, const char* end) {
    const char* found = FindBreakCandidate(at, end);
    if (anyLead_) inLead_ = OddLeadRun(at, found);
    return found;
}

bool BeginLineScanner::OddLeadRun(const char* from, const char* to) const {
    const char* p = to;
    while (p != from && lead_[static_cast<unsigned char>(p[-1])]) --p;
    return ((to - p) & 1) != 0;
}

// One byte as the text reader and the line-break rules see it.
void BeginLineScanner::TakeByte(unsigned char byte) {
    // The reader knows nothing of double-byte characters: code 26 and carriage returns
    // act wherever they are.
    if (byte == kEndOfInput) {
        EndLine();
        ended_ = true;
        return;
    }
    if (byte == kCarriageReturn) {
        EndLine();
        afterCr_ = true;
        return;
    }
    if (afterCr_) {
        afterCr_ = false;
        if (byte == kLineFeed) return;
    }
    if (inLead_) {
        inLead_ = false;
        AddToPiece(byte);
        return;
    }
    if (byte == kLineFeed) {
        BreakLine();
        return;
    }
    inLead_ = lead_[byte];
    AddToPiece(byte);
}

void BeginLineScanner::AddToPiece(unsigned char byte) {
    if (piece_.length < kBeginPrefixLength && !MatchesBeginAt(piece_.length, byte)) piece_.prefixOk = false;
    if (piece_.length < kBeginLineLength) ++piece_.length;
    if (piece_.prefixOk && piece_.length == kBeginLineLength) {
        if (inFirstPiece_)
            found_ = true;
        else
            lineRestMatch_ = true;
    }
}

// A line feed inside a line: the text after it is held over, not tested now.
void BeginLineScanner::BreakLine() {
    piece_ = Piece{};
    inFirstPiece_ = false;
    lineHasBreak_ = true;
}

// The held-over text of a line that had a line feed replaces any earlier one; a line
// without one leaves it alone.
void BeginLineScanner::EndLine() {
    if (lineHasBreak_) pendingMatch_ = lineRestMatch_;
    piece_ = Piece{};
    inFirstPiece_ = true;
    lineHasBreak_ = false;
    lineRestMatch_ = false;
    inLead_ = false;
}

bool IsUuencodedFile(const std::wstring& path) {
    // Others may read the file meanwhile but not write it; a file open for writing
    // elsewhere cannot be opened this way.
    FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        ShowPlainMessage(L"Error opening file " + path + L" for reading.");
        return false;
    }
    BeginLineScanner scanner(SystemLeadBytes());
    const auto buffer = std::make_unique<char[]>(kUuReadSize);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer.get(), static_cast<DWORD>(kUuReadSize), &got, nullptr))
            throw AppError(SystemErrorText(::GetLastError()));
        if (got == 0) break;
        if (!scanner.Feed(std::string_view(buffer.get(), got))) break;
    }
    return scanner.Finish();
}

}  // namespace tolvane
