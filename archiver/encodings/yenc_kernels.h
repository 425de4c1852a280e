#pragma once
// The yEnc decoder's inner loops: the careful byte-at-a-time state machine, which takes any
// input, and the vector kernels, which take 64-byte blocks only while nothing unusual is in
// them and hand the rest back to it. Private to the decoder and its fuzz target.

#include <cstddef>
#include <cstdint>

#include "archiver/encodings/simd_level.h"
#include "archiver/encodings/yenc_decoder.h"

namespace tolvane::archiver::encodings::yenc {

using State = YencDecoder::State;

struct Run {
    const uint8_t* in;
    const uint8_t* end;
    uint8_t* out;
    State state;
    bool undoDotStuffing;
    uint64_t escapedLineEnds = 0;
    YencStop stop = YencStop::None;
    // Where a line that began with '=' or '.' started, while in LineStartEq or
    // LineStartDot; null when it started before this input.
    const uint8_t* lineStart = nullptr;
};

// Decodes from run.in towards run.end, stopping after a keyword's 'y' or an article's
// '.'; leaves run.in where it stopped.
void Careful(Run& run);

// A vector kernel: 64-byte blocks from run.in while at least kBlockAhead bytes lie ahead
// and the block holds nothing but plain bytes, escapes of one byte, and line ends that
// are not followed by "=y" (or '.', dot-stuffing undone). Returns at the first block it
// does not take, with run.state one of LineStart, Inside, Escape on entry and exit.
// Writes up to 64 bytes past what it decodes (within the room the input's size gives).
constexpr size_t kBlock = 64;
constexpr size_t kBlockAhead = kBlock + 16;
using Kernel = void (*)(Run& run);

// The kernel for a level; null for Scalar.
Kernel KernelFor(SimdLevel level);

// What the vector kernels carry from one block to the next, as 0 or 1: whether the last
// byte was an escape, whether it ended a line. Each comes from the block's own bytes
// alone, so no chain of work runs from block to block but the output pointer.
struct Carry {
    uint64_t escape;
    uint64_t lineStart;
};

inline Carry CarryOf(State state) { return {state == State::Escape, state == State::LineStart}; }
inline State StateOf(Carry carry) {
    return carry.escape ? State::Escape : carry.lineStart ? State::LineStart : State::Inside;
}

// What a block's masks allow: the bookkeeping the vector kernels share. False when the
// block holds something only the careful path takes: an escaped '=' (an escape's reach
// would depend on the run before it), a line that starts with "=y" or with a '=' the
// block ends on, or, dot-stuffing undone, a line that starts with '.'.
struct BlockPlan {
    uint64_t escaped;  // bytes after an escape: less 64 more
    uint64_t keep;     // bytes that are data
    unsigned escapedLineEnds;
};

inline bool Plan(uint64_t eq, uint64_t lineEnds, uint64_t ys, uint64_t dots, Carry& carry, BlockPlan& plan) {
    const uint64_t escaped = (eq << 1) | carry.escape;
    const uint64_t breaks = lineEnds & ~escaped;
    const uint64_t lineStarts = (breaks << 1) | carry.lineStart;
    const uint64_t keywordLike = eq & ((ys >> 1) | (uint64_t{1} << 63));
    if ((eq & escaped) | (lineStarts & (keywordLike | dots))) return false;
    plan.escaped = escaped;
    plan.keep = ~(eq | breaks);
    plan.escapedLineEnds = static_cast<unsigned>(__builtin_popcountll(escaped & lineEnds));
    carry = {eq >> 63, breaks >> 63};
    return true;
}

}  // namespace tolvane::archiver::encodings::yenc
