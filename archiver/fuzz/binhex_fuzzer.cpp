// The BinHex 4.0 decoder over arbitrary text (as it follows the "(This file must be
// converted" line). Checks beyond the sanitizers: a reference written here in three whole
// passes (the ':'-framed characters to bytes, the run-length coding undone, the sections
// read) gives the same data fork, header, CRC verdicts and counts; fed in random pieces,
// the decoder gives what it gives whole and stops at the same closing ':'.
// Seeds (TOLVANE_FUZZ_WHOLE_SEEDS) are our encoder's files: each must be read whole with
// every CRC held.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "archiver/encodings/binhex_decoder.h"
#include "archiver/fuzz/encoding_fuzz.h"

namespace tolvane::fuzz::encodings {
namespace {

using namespace tolvane::archiver::encodings;

// What one run gives. consumed counts the input up to and including the closing ':', or all of it
// when there is none.
struct Outcome {
    std::vector<uint8_t> data;
    BinHexHeader header;
    BinHexStatus status;
    size_t consumed = 0;
};

// Compares field by field, consumed included, so that two runs must also stop at the same place.
bool Same(const Outcome& a, const Outcome& b) {
    const BinHexStatus &s = a.status, &t = b.status;
    return a.data == b.data && a.consumed == b.consumed && a.header.name == b.header.name &&
           a.header.type == b.header.type && a.header.creator == b.header.creator && a.header.flags == b.header.flags &&
           a.header.dataLength == b.header.dataLength && a.header.resourceLength == b.header.resourceLength &&
           s.started == t.started && s.closed == t.closed && s.headerRead == t.headerRead && s.complete == t.complete &&
           s.headerCrc == t.headerCrc && s.dataCrc == t.dataCrc && s.resourceCrc == t.resourceCrc &&
           s.dataWritten == t.dataWritten && s.resourceSkipped == t.resourceSkipped &&
           s.strayCharacters == t.strayCharacters && s.bytesAfterEnd == t.bytesAfterEnd && s.badRepeat == t.badRepeat;
}

// CRC over bytes [from, to), high bit first, polynomial 0x1021, starting from 0. The mask holds
// the wider unsigned to 16 bits. The single byte 0x01 gives 0x1021, and an empty range gives 0, so
// an empty fork holds with a stored 0.
uint16_t Crc16(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    unsigned crc = 0;
    for (size_t i = from; i < to; ++i) {
        crc ^= unsigned{bytes[i]} << 8;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1) & 0xFFFF;
    }
    return static_cast<uint16_t>(crc);
}

// Reads n bytes, at most 4, high byte first: 0x01 0x02 gives 0x0102. It checks no bounds, so the
// caller must know that at + n lies within b.
uint32_t Field(const std::vector<uint8_t>& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b[at + i];
    return v;
}

// Each pass works on the complete output of the one before, so no state has to survive a cut in
// the input. An early return leaves the fields not reached at their initial values, and the
// decoder must leave them the same.
Outcome Reference(std::span<const uint8_t> in) {
    constexpr std::string_view alphabet = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
    Outcome o;
    size_t i = 0;
    while (i < in.size() && in[i] != ':') ++i;
    // Without an opening ':' all the input is consumed and nothing counts as stray, just as text
    // before a ':' is skipped uncounted.
    if (i == in.size()) {
        o.consumed = i;
        return o;
    }
    o.status.started = true;
    // Characters to bytes.
    std::vector<uint8_t> coded;
    uint32_t bits = 0;
    unsigned count = 0;
    for (++i; i < in.size(); ++i) {
        const char c = static_cast<char>(in[i]);
        if (c == ':') {
            o.status.closed = true;
            ++i;
            break;
        }
        const size_t v = alphabet.find(c);
        if (c == '\0' || v == std::string_view::npos) {
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') ++o.status.strayCharacters;
            continue;
        }
        // Old bits may run off the top of bits, as only the lowest count bits still matter. Over
        // four characters count goes 6, 12 to 4, 10 to 2, 8 to 0, giving three bytes. Bits left
        // over at the end are dropped.
        bits = bits << 6 | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            coded.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    o.consumed = i;
    // The run-length coding undone.
    std::vector<uint8_t> s;
    bool have = false;
    uint8_t previous = 0;
    // 0x90 marks a repeat and the byte after it is the total count, the byte already written
    // included: 41 90 04 becomes four 41s, so n - 1 are added and a count of 1 adds none. A marker
    // that is the last byte is dropped without a defect.
    for (size_t k = 0; k < coded.size(); ++k) {
        if (coded[k] != 0x90) {
            s.push_back(previous = coded[k]);
            have = true;
        } else if (k + 1 < coded.size()) {
            const uint8_t n = coded[++k];
            // Tested before have, because 90 00 stands for a literal 0x90 and is valid even at the
            // start. That 0x90 then becomes the byte a later marker repeats.
            if (n == 0) {
                s.push_back(previous = 0x90);
                have = true;
            } else if (!have) {
                // The count is used up all the same, so reading goes on at the byte after it.
                o.status.badRepeat = true;
            } else {
                s.insert(s.end(), n - 1u, previous);
            }
        }
    }
    // The sections.
    if (s.empty()) return o;
    // After the name come one byte that is skipped, 18 bytes of fields and the 2-byte CRC. For a
    // name of 5 the fields start at 7, the CRC at 25, and the data at 27.
    const size_t nameLength = s[0], fixed = 1 + nameLength + 21;
    if (s.size() < fixed) return o;
    o.header.name.assign(s.begin() + 1, s.begin() + 1 + static_cast<ptrdiff_t>(nameLength));
    const size_t f = 1 + nameLength + 1;
    o.header.type = Field(s, f, 4);
    o.header.creator = Field(s, f + 4, 4);
    o.header.flags = static_cast<uint16_t>(Field(s, f + 8, 2));
    o.header.dataLength = Field(s, f + 10, 4);
    o.header.resourceLength = Field(s, f + 14, 4);
    o.status.headerRead = true;
    // A failed CRC is only recorded; the lengths are still followed and the forks still read.
    o.status.headerCrc = Field(s, f + 18, 2) == Crc16(s, 0, fixed - 2) ? BinHexCrc::Held : BinHexCrc::Failed;
    size_t at = fixed;
    // A fork cut short is kept as far as it goes: with 10 bytes declared and 4 present, 4 are
    // written and dataCrc stays unset.
    const size_t dataEnd = std::min(s.size(), at + o.header.dataLength);
    o.data.assign(s.begin() + static_cast<ptrdiff_t>(at), s.begin() + static_cast<ptrdiff_t>(dataEnd));
    o.status.dataWritten = dataEnd - at;
    if (dataEnd - at < o.header.dataLength || s.size() < dataEnd + 2) return o;
    o.status.dataCrc = Field(s, dataEnd, 2) == Crc16(s, at, dataEnd) ? BinHexCrc::Held : BinHexCrc::Failed;
    at = dataEnd + 2;
    const size_t resourceEnd = std::min(s.size(), at + o.header.resourceLength);
    // The resource fork is counted and checked against its CRC, but its bytes are not kept.
    o.status.resourceSkipped = resourceEnd - at;
    if (resourceEnd - at < o.header.resourceLength || s.size() < resourceEnd + 2) return o;
    o.status.resourceCrc = Field(s, resourceEnd, 2) == Crc16(s, at, resourceEnd) ? BinHexCrc::Held : BinHexCrc::Failed;
    // Says that every section was there in full, not that the CRCs held, which is why the seed
    // check asks for both.
    o.status.complete = true;
    o.status.bytesAfterEnd = s.size() - resourceEnd - 2;
    return o;
}

// Feeds one decoder, whole for a seed of 0, and sums what it used.
Outcome Decode(std::span<const uint8_t> in, uint32_t pieceSeed) {
    BinHexDecoder decoder;
    Outcome o;
    const std::vector<size_t> pieces = pieceSeed ? Pieces(in.size(), pieceSeed) : std::vector<size_t>{in.size()};
    size_t at = 0;
    for (const size_t piece : pieces) {
        const size_t used = decoder.Decode(in.subspan(at, piece), o.data);
        Check(used <= piece, "read past its input");
        o.consumed += used;
        at += piece;
        // Only the closing ':' may leave input unread. If it was the last byte of a piece, used
        // equals piece and the loop goes on; the next piece that is not empty must then be left
        // unread, or consumed would differ from the whole run.
        if (used < piece) {
            Check(decoder.status().closed, "stopped before its input's end without the closing ':'");
            break;
        }
    }
    o.header = decoder.header();
    o.status = decoder.status();
    return o;
}

}  // namespace
}  // namespace tolvane::fuzz::encodings

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using namespace tolvane::fuzz::encodings;
    const std::span<const uint8_t> text(bytes, size);
    const Outcome whole = Decode(text, 0);
    // The whole run is settled against the reference first, then serves as the measure for the run
    // in pieces.
    Check(Same(whole, Reference(text)), "the decoder differs from the reference");
    Check(Same(Decode(text, SeedOf(text)), whole), "fed in pieces, the decoder gives another outcome");
    // libFuzzer runs an empty input too, before the seeds.
    if (WholeSeeds() && size > 0)
        Check(whole.status.complete && whole.status.headerCrc == BinHexCrc::Held &&
                  whole.status.dataCrc == BinHexCrc::Held && whole.status.resourceCrc == BinHexCrc::Held,
              "a seed is not read whole with its CRCs held");
    return 0;
}
