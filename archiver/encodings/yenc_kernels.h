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
};

// Decodes from run.in towards run.end, stopping after a keyword's 'y' or an article's
// '.'; leaves run.in where it stopped.
void Careful(Run& run);

// A vector kernel: 64-byte blocks from run.in while at least kBlockAhead bytes lie ahead
// and the block holds nothing but plain bytes, escapes of one byte, and line ends that
// are not followed by '=' (or '.', dot-stuffing undone). Returns at the first block it
// does not take, with run.state one of LineStart, Inside, Escape on entry and exit.
// Writes up to 64 bytes past what it decodes (within the room the input's size gives).
constexpr size_t kBlock = 64;
constexpr size_t kBlockAhead = kBlock + 16;
using Kernel = void (*)(Run& run);

// The kernel for a level; null for Scalar.
Kernel KernelFor(SimdLevel level);

// What a block's masks allow: the bookkeeping the vector kernels share.
struct BlockPlan {
    uint64_t escaped;  // bytes after an escape: less 64 more
    uint64_t keep;     // bytes that are data
    State next;
    unsigned escapedLineEnds;
    bool careful;      // the block holds something only the careful path takes
};

inline BlockPlan Plan(uint64_t eq, uint64_t lineEnds, uint64_t dots, State state) {
    BlockPlan plan{};
    const uint64_t escapeIn = state == State::Escape;
    const uint64_t lineStartIn = state == State::LineStart;
    // An escaped '=' would make an escape's reach depend on the run before it.
    if (eq & ((eq << 1) | escapeIn)) {
        plan.careful = true;
        return plan;
    }
    plan.escaped = (eq << 1) | escapeIn;
    const uint64_t breaks = lineEnds & ~plan.escaped;
    const uint64_t lineStarts = (breaks << 1) | lineStartIn;
    if (lineStarts & (eq | dots)) {
        plan.careful = true;
        return plan;
    }
    plan.keep = ~(eq | breaks);
    plan.escapedLineEnds = static_cast<unsigned>(__builtin_popcountll(plan.escaped & lineEnds));
    plan.next = (eq >> 63) ? State::Escape : (breaks >> 63) ? State::LineStart : State::Inside;
    return plan;
}

}  // namespace tolvane::archiver::encodings::yenc
