#include "extraction/uu_detector.h"

#include <algorithm>
#include <cstdint>

#include "archiver/uu/begin_line.h"
#include "extraction/uu_byte_search.h"
#include "extraction/uu_plain_stretch.h"

namespace tolvane {
namespace {

using uu::kCarriageReturn;
using uu::kEndOfInput;
using uu::kLineFeed;

// The rule of archiver/uu/begin_line.h, checked byte by byte as the pieces stream past:
// the archiver decodes exactly the lines found here.
constexpr std::size_t kBeginPrefixLength = archiver::uu::kBeginLineCheckedBytes;
constexpr std::size_t kBeginLineLength = archiver::uu::kShortestBeginLine;

// The quiet blocks' summary looks for 'b' alone where a piece starts.
constexpr bool OnlyLetterBStartsABeginLine() {
    for (unsigned b = 0; b < 256; ++b)
        if (archiver::uu::FitsBeginLineAt(0, static_cast<unsigned char>(b)) != (b == 'b')) return false;
    return true;
}
static_assert(OnlyLetterBStartsABeginLine());

// The stretches let pass every piece that does not start with this text.
constexpr bool BeginTextIsTheRulesStart() {
    for (std::size_t i = 0; i < uu::kBeginTextLength; ++i) {
        const auto expected = static_cast<unsigned char>(uu::kBeginText[i]);
        for (unsigned b = 0; b < 256; ++b)
            if (archiver::uu::FitsBeginLineAt(i, static_cast<unsigned char>(b)) != (b == expected)) return false;
    }
    return uu::kBeginTextLength <= kBeginPrefixLength;
}
static_assert(BeginTextIsTheRulesStart());

}  // namespace

BeginLineScanner::BeginLineScanner(const LeadByteTable& leadBytes)
    : lead_(leadBytes),
      anyLead_(false),
      quietBlocksUsable_(true),
      avxScan_(uu::AvxScanUsable()),
      stretchWait_(uu::kStretchStep) {
    for (unsigned b = 0; b < 256; ++b) {
        anyLead_ = anyLead_ || lead_[b];
        if (b < 0x80 && lead_[b]) quietBlocksUsable_ = false;
    }
}

// Whole blocks go through their summary while they are quiet; a block that is not, and the
// last bytes, go through the exact path, one block at a time.
bool BeginLineScanner::Feed(std::string_view bytes) {
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at != end && !found_ && !ended_) {
        if (quietBlocksUsable_ && !inLead_ && (PieceSettled() || PieceFresh()))
            at = SkipQuietBlocks(bytes.data(), at, end);
        if (at == end) break;
        const std::size_t left = static_cast<std::size_t>(end - at);
        at = FeedExact(at, at + (left < uu::kBlockSize ? left : uu::kBlockSize));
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

bool BeginLineScanner::PieceSettled() const { return !piece_.prefixOk || piece_.length >= kBeginLineLength; }

bool BeginLineScanner::PieceFresh() const { return piece_.prefixOk && piece_.length == 0; }

namespace {

// The scanner's line state while it runs over quiet blocks: blocks that hold no code 26,
// no lead byte and no 'b' at the start of a piece, so that no piece in them can be a begin
// line and the line feeds and carriage returns only move the held-over text along. The
// flags are words of 0 or 1; while nothing is held over (nearly always) they are combined
// without branches: in binary files a block has a carriage return or not in no order the
// processor could guess.
struct QuietRun {
    std::uint64_t hasBreak;
    std::uint64_t restMatch;
    std::uint64_t pendingMatch;
    std::uint64_t afterCr;  // the block before ended with a carriage return
    std::uint64_t fresh;    // the block before ended with a break: a piece starts here

    bool Quiet(const uu::BlockMasks& masks) const {
        const std::uint64_t breaks = masks.carriageReturns | masks.lineFeeds;
        return !masks.stops && (masks.letterB & ((breaks << 1) | fresh)) == 0;
    }

    void Pass(const uu::BlockMasks& masks) {
        const std::uint64_t cr = masks.carriageReturns;
        const std::uint64_t lf = masks.lineFeeds;
        // A line feed right after a carriage return goes with it; the others split lines.
        const std::uint64_t splits = lf & ~((cr << 1) | afterCr);
        if ((pendingMatch | restMatch) != 0) [[unlikely]]
            PassHeldMatch(cr, splits);
        // The line left open is split when a split comes after its last carriage return:
        // as the two masks share no bit, that is when the splits' mask is the larger.
        hasBreak = static_cast<std::uint64_t>(splits > cr) | (hasBreak & static_cast<std::uint64_t>(cr == 0));
        afterCr = cr >> 63;
        fresh = (cr | lf) >> 63;
    }

    // Only while a match is held over: the first carriage return ends the line that was
    // open, and if it was split its held-over match becomes the pending one; a later line
    // that ends in the block and was split holds no match; the line left open holds none.
    void PassHeldMatch(std::uint64_t cr, std::uint64_t splits) {
        if (cr == 0) return;
        const std::uint64_t beforeFirstCr = (cr & (0 - cr)) - 1;
        const std::uint64_t throughLastCr = ~std::uint64_t{0} >> __builtin_clzll(cr);
        const bool splitBefore = (splits & beforeFirstCr) != 0;
        const bool splitBetween = (splits & ~beforeFirstCr & throughLastCr) != 0;
        if (hasBreak || splitBefore) pendingMatch = restMatch;
        if (splitBetween) pendingMatch = 0;
        restMatch = 0;
    }
};

// Inlined into each caller below, so that the block search is built for the caller's
// instruction set.
template <typename BlockScan>
[[gnu::always_inline]] inline const char* PassQuietBlocks(QuietRun& run, const char* at, const char* const end,
                                                          const BlockScan& scanBlock) {
    QuietRun local = run;  // in registers; run lives in memory
    while (static_cast<std::size_t>(end - at) >= uu::kBlockSize) {
        const uu::BlockMasks masks = scanBlock(at);
        if (!local.Quiet(masks)) break;
        local.Pass(masks);
        at += uu::kBlockSize;
    }
    run = local;
    return at;
}

const char* PassQuietBlocksBaseline(QuietRun& run, const char* at, const char* end, bool highBytesStop) {
    return PassQuietBlocks(run, at, end, uu::BlockScan(highBytesStop));
}

#if defined(TOLVANE_UU_HAVE_AVX2_SCAN)
// Stretches where they hold, many blocks at a time, else block by block. A stretch leaves
// the line's state as it was but for the break its last byte may be. After a stretch has
// stopped, its step goes block by block. Where stretches stay short (binary files, lines
// that a line feed splits, one after another) they are tried ever less often, from one
// piece of input to the next: there a failed try costs more than the few blocks a short
// stretch takes. `wait` is how far the next try is put off.
template <bool highBytesStop>
__attribute__((target("avx2"))) const char* PassQuietBlocksAvx2(QuietRun& run, std::size_t& wait, const char* from,
                                                                 const char* at, const char* const end) {
    constexpr std::size_t kLongestWait = 64 * 1024;
    constexpr std::size_t kLongStretch = 4 * uu::kStretchStep;
    const uu::Avx2BlockScan scanBlock(highBytesStop);
    // The stretches read the byte before them.
    const char* stretchAt = at > from ? at : at + uu::kBlockSize;
    for (;;) {
        // Whole blocks up to the next try, in their own loop: the block search needs every
        // register the processor has in 32-bit code.
        if (stretchAt >= end) return PassQuietBlocks(run, at, end, scanBlock);
        at = PassQuietBlocks(run, at, stretchAt, scanBlock);
        if (at != stretchAt) return at;
        const char* const past = run.hasBreak ? uu::SplitLineStretchAvx2<highBytesStop>(at, end)
                                              : uu::UnsplitLineStretchAvx2<highBytesStop>(at, end);
        const bool longStretch = static_cast<std::size_t>(past - at) >= kLongStretch;
        wait = longStretch ? uu::kStretchStep : std::min(2 * wait, kLongestWait);
        if (past != at) {
            at = past;
            const auto last = static_cast<unsigned char>(at[-1]);
            run.afterCr = last == kCarriageReturn;
            run.fresh = last == kCarriageReturn || last == kLineFeed;
        }
        stretchAt = at + wait;
    }
}

const char* PassQuietBlocksAvx2(QuietRun& run, std::size_t& wait, const char* from, const char* at, const char* end,
                                bool highBytesStop) {
    return highBytesStop ? PassQuietBlocksAvx2<true>(run, wait, from, at, end)
                         : PassQuietBlocksAvx2<false>(run, wait, from, at, end);
}
#endif

}  // namespace

// Runs over the quiet blocks from at, entered at a character boundary with a settled or
// empty piece; stops before the first block that is not quiet. The bytes from `from` to
// end are the piece of input being fed.
const char* BeginLineScanner::SkipQuietBlocks(const char* from, const char* at, const char* const end) {
    QuietRun run{line_.hasBreak, line_.restMatch, pendingMatch_, afterCr_, PieceFresh()};
    const char* const start = at;
#if defined(TOLVANE_UU_HAVE_AVX2_SCAN)
    if (avxScan_)
        at = PassQuietBlocksAvx2(run, stretchWait_, from, at, end, anyLead_);
    else
#endif
        at = PassQuietBlocksBaseline(run, at, end, anyLead_);
    if (at != start) {
        line_.hasBreak = run.hasBreak != 0;
        line_.inFirstPiece = run.hasBreak == 0;
        line_.restMatch = run.restMatch != 0;
        pendingMatch_ = run.pendingMatch != 0;
        afterCr_ = run.afterCr != 0;
        piece_ = Piece{};
        piece_.prefixOk = run.fresh != 0;
    }
    return at;
}

// Byte by byte where it matters, jumping from break to break where it does not.
const char* BeginLineScanner::FeedExact(const char* at, const char* const end) {
    uu::CandidateCursor cursor(at, end);
    while (at != end && !found_ && !ended_) {
        if (PieceSettled() && !inLead_ && !afterCr_)
            at = RunThroughSettled(at, end, cursor);
        else
            TakeByte(static_cast<unsigned char>(*at++));
    }
    return at;
}

// An odd run of lead-valued bytes just before `to`, counted from the character boundary
// `from`: bytes of lead value pair off, so then the last of them waits for its trail byte.
bool BeginLineScanner::OddLeadRun(const char* from, const char* to) const {
    const char* p = to;
    while (p != from && lead_[static_cast<unsigned char>(p[-1])]) --p;
    return ((to - p) & 1) != 0;
}

// The fast path, entered with a settled piece at a character boundary: the piece's other
// bytes do not matter, so it jumps from one possible break to the next. A new piece whose
// first byte cannot start "begin" is settled on the spot, which is how nearly every line
// of text goes. Returns where the byte-by-byte path has to take over.
const char* BeginLineScanner::RunThroughSettled(const char* at, const char* const end, uu::CandidateCursor& cursor) {
    // Working copies: the input is read through char pointers, which may alias members,
    // and would make the compiler reload them after every store.
    LineState line = line_;
    bool pendingMatch = pendingMatch_;
    bool inLead = false;
    bool freshPiece = false;  // stopped at the start of a piece not yet looked at
    for (;;) {
        const char* const hit = cursor.Next(at);
        if (anyLead_) inLead = OddLeadRun(at, hit);
        if (hit == end || inLead) {
            at = hit;
            break;
        }
        const auto byte = static_cast<unsigned char>(*hit);
        if (byte == kEndOfInput) {
            if (line.hasBreak) pendingMatch = line.restMatch;
            line = LineState{};
            ended_ = true;
            at = hit + 1;
            break;
        }
        // A line feed splits the line; a carriage return ends it, and its held-over text,
        // if it was split, replaces what was held before. Written without branches: in
        // binary files the two come in no order the processor could guess.
        const bool cr = byte == kCarriageReturn;
        pendingMatch = (cr && line.hasBreak) ? line.restMatch : pendingMatch;
        line.restMatch = line.restMatch && !cr;
        line.hasBreak = !cr;
        line.inFirstPiece = cr;
        at = hit + 1;
        if (at == end) {
            afterCr_ = cr;
            freshPiece = true;
            break;
        }
        at += cr && static_cast<unsigned char>(*at) == kLineFeed;
        if (at == end) {
            freshPiece = true;
            break;
        }
        // The new piece's first byte. A break right away leaves the piece empty, which
        // settles it too: the next round takes that break.
        const auto first = static_cast<unsigned char>(*at);
        if (first == 'b' || lead_[first]) {
            freshPiece = true;
            break;
        }
        at += !uu::IsBreakCandidate(first);
    }
    line_ = line;
    pendingMatch_ = pendingMatch;
    inLead_ = inLead;
    piece_ = Piece{};
    if (!freshPiece) piece_.prefixOk = false;
    return at;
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
        // The text after it is held over, not tested now.
        piece_ = Piece{};
        line_.inFirstPiece = false;
        line_.hasBreak = true;
        return;
    }
    inLead_ = lead_[byte];
    AddToPiece(byte);
}

void BeginLineScanner::AddToPiece(unsigned char byte) {
    if (piece_.length < kBeginPrefixLength && !archiver::uu::FitsBeginLineAt(piece_.length, byte))
        piece_.prefixOk = false;
    if (piece_.length < kBeginLineLength) ++piece_.length;
    if (piece_.prefixOk && piece_.length == kBeginLineLength) {
        if (line_.inFirstPiece)
            found_ = true;
        else
            line_.restMatch = true;
    }
}

// The held-over text of a line that was split replaces any earlier one; a line without a
// break leaves it alone.
void BeginLineScanner::EndLine() {
    if (line_.hasBreak) pendingMatch_ = line_.restMatch;
    piece_ = Piece{};
    line_ = LineState{};
    inLead_ = false;
}

}  // namespace tolvane
