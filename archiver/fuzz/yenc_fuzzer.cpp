// The yEnc body decoder over arbitrary text (the first byte's low bit says whether dot-
// stuffing is undone). Checks beyond the sanitizers:
// - a slow reference written here, a byte at a time over the whole input, gives the same
//   bytes, stop and stopping place, and escaped line ends;
// - every vector level gives what the careful path gives, whole and in random pieces,
//   with the same CRC and end state.
// Seeds (TOLVANE_FUZZ_WHOLE_SEEDS) are bodies our encoder made, ending in a =yend line
// with the data's crc32=: each must stop there with that CRC.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "archiver/encodings/crc32.h"
#include "archiver/encodings/yenc_decoder.h"
#include "archiver/fuzz/encoding_fuzz.h"

namespace tolvane::fuzz::encodings {
namespace {

using namespace tolvane::archiver::encodings;

struct Outcome {
    std::vector<uint8_t> bytes;
    YencStop stop = YencStop::None;
    size_t stopAt = 0;
    uint64_t escapedLineEnds = 0;

    bool operator==(const Outcome&) const = default;
};

// Where the reference's stopping line starts.
size_t referenceLineStart = 0;

// The rules as the draft and RFC 3977 give them, with no state carried but the index.
Outcome Reference(std::span<const uint8_t> in, bool undoDots) {
    Outcome o;
    bool lineStart = true;
    auto isEnd = [](uint8_t c) { return c == '\r' || c == '\n'; };
    for (size_t i = 0; i < in.size(); ++i) {
        uint8_t c = in[i];
        if (isEnd(c)) {
            lineStart = true;
            continue;
        }
        if (lineStart) {
            lineStart = false;
            referenceLineStart = i;
            if (undoDots && c == '.') {
                if (i + 1 == in.size()) break;  // the dot is dropped; nothing follows yet
                if (isEnd(in[i + 1])) {
                    o.stop = YencStop::ArticleEnd;
                    o.stopAt = i + 1;
                    return o;
                }
                c = in[++i];  // the stuffed dot dropped; the line starts here
            }
            if (c == '=' && i + 1 < in.size() && in[i + 1] == 'y') {
                o.stop = YencStop::Keyword;
                o.stopAt = i + 2;
                return o;
            }
        }
        if (c == '=') {
            if (i + 1 == in.size()) break;  // an escape waiting for its byte
            const uint8_t escaped = in[++i];
            o.escapedLineEnds += isEnd(escaped);
            o.bytes.push_back(static_cast<uint8_t>(escaped - 106));
        } else {
            o.bytes.push_back(static_cast<uint8_t>(c - 42));
        }
    }
    return o;
}

struct Run {
    Outcome outcome;
    uint32_t crc = 0;
    YencDecoder::State state{};
    // The stopping line's start, or SIZE_MAX when it began before the stopping piece
    // (which starts at stopPiece); not compared between feedings.
    size_t lineStart = 0, stopPiece = 0;
    bool operator==(const Run& o) const { return outcome == o.outcome && crc == o.crc && state == o.state; }
};

void CheckLineStart(const Run& run, const Outcome& reference) {
    if (reference.stop == YencStop::None) return;
    Check(run.lineStart == SIZE_MAX ? referenceLineStart < run.stopPiece : run.lineStart == referenceLineStart,
          "the stopping line's start differs from the reference's");
}

Run Decode(std::span<const uint8_t> in, bool undoDots, SimdLevel level, uint32_t pieceSeed) {
    YencDecoder decoder({.undoDotStuffing = undoDots, .crc = true, .simd = level});
    Run run;
    std::vector<uint8_t> room;
    const std::vector<size_t> pieces = pieceSeed ? Pieces(in.size(), pieceSeed) : std::vector<size_t>{in.size()};
    size_t at = 0;
    for (const size_t piece : pieces) {
        room.resize(piece);
        const auto r = decoder.Decode(in.subspan(at, piece), room.data());
        Check(r.produced <= piece, "wrote more than the input's size");
        run.outcome.bytes.insert(run.outcome.bytes.end(), room.begin(), room.begin() + static_cast<ptrdiff_t>(r.produced));
        if (r.stop != YencStop::None) {
            run.outcome.stop = r.stop;
            run.outcome.stopAt = at + r.consumed;
            run.lineStart = r.lineBegunBefore ? SIZE_MAX : at + r.lineStart;
            run.stopPiece = at;
            break;
        }
        Check(r.consumed == piece, "left input unread without a stop");
        at += piece;
    }
    run.outcome.escapedLineEnds = decoder.defects().escapedLineEnds;
    run.crc = decoder.crc();
    run.state = decoder.state();
    Check(decoder.decodedSize() == run.outcome.bytes.size(), "decodedSize is not the bytes given");
    return run;
}

}  // namespace
}  // namespace tolvane::fuzz::encodings

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using namespace tolvane::fuzz::encodings;
    if (size == 0) return 0;
    const bool undoDots = bytes[0] & 1;
    const std::span<const uint8_t> text(bytes + 1, size - 1);
    const uint32_t seed = SeedOf(text);
    const Outcome expected = Reference(text, undoDots);
    const Run careful = Decode(text, undoDots, SimdLevel::Scalar, 0);
    Check(careful.outcome == expected, "the decoder differs from the reference");
    Check(careful.crc == Crc32(0, careful.outcome.bytes), "the CRC is not that of the bytes given");
    CheckLineStart(careful, expected);
    for (const SimdLevel level : AvailableSimd()) {
        Check(Decode(text, undoDots, level, 0) == careful, "a vector level differs from the careful path");
        const Run pieces = Decode(text, undoDots, level, seed);
        Check(pieces == careful, "fed in pieces, a level differs from the careful path");
        CheckLineStart(pieces, expected);
    }
    if (WholeSeeds()) {
        const std::string rest(reinterpret_cast<const char*>(text.data()) + expected.stopAt, text.size() - expected.stopAt);
        const size_t crcAt = rest.find("crc32=");
        Check(expected.stop == YencStop::Keyword && crcAt != std::string::npos, "a seed does not end at its =yend line");
        Check(careful.crc == std::strtoul(rest.c_str() + crcAt + 6, nullptr, 16), "a seed's CRC does not hold");
    }
    return 0;
}
