// The uuencode detector's scanner against its literal model, over arbitrary bytes fed in
// pieces of random sizes, as reads of a file hand them over. The input is:
//
//   lead-byte table (1 byte: none, Shift-JIS-like, or the 16 bytes that follow as a bit
//   per byte value from 0x80 up), piece seed (2 bytes), then the text.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "archiver/fuzz/fuzz_check.h"
#include "extraction/uu_detector.h"
#include "extraction/uu_detector_model.h"

namespace {

using tolvane::LeadByteTable;

LeadByteTable TableFrom(const uint8_t*& at, const uint8_t* end) {
    const unsigned kind = *at++ % 3;
    if (kind == 0) return tolvane::uu::NoLeadBytes();
    if (kind == 1) return tolvane::uu::TestLeadBytes();
    // Lead bytes from 0x81 up, as in every double-byte code page Windows has.
    LeadByteTable table{};
    for (unsigned b = 0x81; b < 256 && at + (b - 0x80) / 8 < end; ++b) table[b] = (at[(b - 0x80) / 8] >> (b % 8)) & 1;
    at += std::min<size_t>(16, end - at);
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 3) return 0;
    const uint8_t* at = bytes;
    const uint8_t* const end = bytes + size;
    const LeadByteTable lead = TableFrom(at, end);
    if (end - at < 2) return 0;
    uint32_t state = (at[0] | at[1] << 8) * 2654435761u + 1;
    at += 2;
    const std::string_view text(reinterpret_cast<const char*>(at), end - at);

    tolvane::BeginLineScanner scanner(lead);
    size_t fed = 0;
    while (fed < text.size()) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // A few bytes, up to 200, or large pieces, in which the scanner takes plain text
        // a stretch of blocks at a time.
        const uint32_t kind = state >> 30;
        const size_t most = kind == 0 ? 4 : kind == 3 ? 1 << 16 : 200;
        const size_t piece = std::min<size_t>(text.size() - fed, 1 + state % most);
        // Each piece in a buffer of its own size, so that a read past either end of it is
        // caught.
        const std::unique_ptr<char[]> buffer(new char[piece]);
        std::memcpy(buffer.get(), text.data() + fed, piece);
        const bool more = scanner.Feed(std::string_view(buffer.get(), piece));
        fed += piece;
        if (!more) break;
    }
    tolvane::archiver::fuzz::Check(scanner.Finish() == tolvane::uu::ModelIsUuencoded(text, lead),
                         "the scanner and the model disagree on a begin line");
    return 0;
}
