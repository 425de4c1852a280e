// The message reader, over whatever the input is and over posts made from it. An input read
// in short pieces must give the same files and the same report as read whole. An input
// whose first byte is odd describes a post instead, made here from the bytes after its
// settings: a yEnc post of many parts or of one, a uuencoded post split over messages, or
// a MIME mail with a base64 attachment, in an mbox, a raw capture, one message after
// another, or message files joined end to end, perhaps with a few bytes changed. Made
// whole, it must come out as the data it was made of, under its name, with a clean report;
// a yEnc post with one byte changed may come out marked or not at all, but never as other
// bytes under its own name (its CRCs tell).
//
//   mode (1), then for a post: sizing (1), style (1), line length (1), shape (1),
//   shuffle (1), changes (1), then per change: offset (3), byte (1); then the data

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "archiver/fuzz/fuzz_check.h"
#include "archiver/output/entry_name.h"
#include "archiver/tests/encodings/test_encoders.h"
#include "archiver/tests/message/message_support.h"

namespace tolvane::archiver::fuzz {
namespace {

using message::testing::Bytes;
using message::testing::Read;

constexpr size_t kSettings = 7;
constexpr size_t kLargestData = 1 << 16;
constexpr unsigned kMostParts = 200;
const std::string kName = "file.bin";
const std::wstring kWideName = L"file.bin";

using ProblemView = std::tuple<ProblemKind, std::wstring, Failure>;

std::vector<ProblemView> Problems(const Report& report) {
    std::vector<ProblemView> problems;
    for (const Problem& problem : report.problems) problems.emplace_back(problem.kind, problem.entry, problem.failure);
    return problems;
}

// Read whole and read in short pieces, in rooms of other sizes, the input gives the same;
// every name kept is one the name rule takes, without folders. The rooms are far smaller
// than the program's: their ends fall in more places, and a run costs no large allocations.
// With few: the most files and parts put together at once, a handful, the same for both.
std::unique_ptr<Read> ReadBothWays(const std::string& text, const std::vector<InputPart>& parts, uint32_t seed,
                                   bool few) {
    message::ReadRoom wholeRoom{.buffer = 4096 + seed % 8192}, piecesRoom{.buffer = 4096 + (seed >> 13) % 8192};
    if (few) {
        wholeRoom.files = piecesRoom.files = 1 + (seed >> 26) % 4;
        wholeRoom.parts = piecesRoom.parts = 1 + (seed >> 28) % 16;
    }
    std::unique_ptr<Read> whole = message::testing::ReadText(text, parts, 0, wholeRoom);
    const std::unique_ptr<Read> pieces = message::testing::ReadText(text, parts, seed | 1, piecesRoom);
    Check(whole->store.kept() == pieces->store.kept(), "read in short pieces, the input gives other files");
    Check(Problems(whole->report) == Problems(pieces->report), "read in short pieces, the input gives another report");
    Check(whole->found == pieces->found, "read in short pieces, the input holds another count of attachments");
    for (const auto& [name, bytes] : whole->store.kept()) {
        const output::CheckedName checked = output::CheckEntryName(name);
        Check(checked.problem == output::NameProblem::None && !checked.isFolder && checked.relative == name &&
                  name.find_first_of(L"\\/") == std::wstring::npos,
              "a file was kept under a name the name rule does not give");
    }
    return whole;
}

struct Post {
    std::vector<std::string> messages;
    bool checked = false;  // its CRCs tell a changed byte
};

Post YencPost(const Bytes& data, uint8_t sizing, uint8_t style, uint8_t lineLength) {
    message::testing::YencPartStyle part;
    part.crlf = style & 1;
    part.partLineOnBegin = style & 2;
    part.wideCrc = style & 4;
    part.upperHex = style & 8;
    part.noTotal = style & 16;
    part.noPartOnEnd = style & 32;
    part.trailingBlanks = style & 64;
    part.withFileCrc = !(style & 128);
    part.lineLength = 1 + lineLength * 2;
    part.escapeEverything = lineLength == 255;
    Post post;
    if (sizing == 0) {
        // One part: only crc32= checks it.
        post.messages.push_back(message::testing::NewsMessage(
            kName + " yEnc", message::testing::YencPart(data, kName, 1, 0, 0, data.size(), part), part.crlf));
        post.checked = part.withFileCrc;
        return post;
    }
    const size_t partSize = std::max<size_t>({1, data.size() * sizing / 256, (data.size() + kMostParts - 1) / kMostParts});
    post.messages = message::testing::YencPost(data, kName, partSize, part);
    post.checked = true;  // every part gives its pcrc32
    return post;
}

Post MimeMail(const Bytes& data, uint8_t style) {
    const std::string eol = style & 1 ? "\r\n" : "\n";
    const std::string text = "From: someone@example.com" + eol + "Subject: the file" + eol + "MIME-Version: 1.0" + eol +
                             "Content-Type: multipart/mixed; boundary=\"b-" + std::to_string(style) + "\"" + eol + eol +
                             "--b-" + std::to_string(style) + eol + "Content-Type: text/plain" + eol + eol + "Here." +
                             eol + "--b-" + std::to_string(style) + eol +
                             "Content-Type: application/octet-stream; name=\"" + kName + "\"" + eol +
                             "Content-Transfer-Encoding: base64" + eol + eol +
                             encodings::testing::Base64Text(data, 4 * (1 + style % 32), eol) + "--b-" +
                             std::to_string(style) + "--" + eol;
    return {{text}, false};
}

// The messages as one input, in the shape shape chooses, and the message files it is made
// of when it is Tolvane's copy of several.
std::string Input(const std::vector<std::string>& messages, uint8_t shape, std::vector<InputPart>& parts) {
    switch (shape % 4) {
    case 0: return message::testing::Mbox(messages);
    case 1: return message::testing::Capture(messages);
    case 2: {
        std::string text;
        for (const std::string& message : messages) text += message;
        return text;
    }
    default: {
        std::string text;
        for (const std::string& message : messages) {
            parts.push_back({text.size(), message.size()});
            text += message;
        }
        return text;
    }
    }
}

void ReadPost(std::span<const uint8_t> input, uint32_t seed) {
    if (input.size() < kSettings) return;
    const uint8_t sizing = input[0], style = input[1], lineLength = input[2], shape = input[3], shuffle = input[4];
    const size_t changeCount = input[5] % 4;
    input = input.subspan(kSettings - 1);
    if (input.size() < changeCount * 4) return;
    const std::span<const uint8_t> changes = input.first(changeCount * 4);
    input = input.subspan(changeCount * 4);
    const Bytes data(input.begin(), input.begin() + static_cast<long>(std::min(input.size(), kLargestData)));
    if (data.empty()) return;

    Post post;
    switch (shape / 4 % 3) {
    case 0: post = YencPost(data, sizing, style, lineLength); break;
    case 1:
        // Messages one after another without an envelope read as one: its Subject alone
        // would count.
        if (shape % 4 == 2) return;
        post.messages = message::testing::SplitUuPost(data, kName, 1 + sizing % 64, style & 1);
        break;
    default: post = MimeMail(data, style); break;
    }
    std::shuffle(post.messages.begin(), post.messages.end(), std::mt19937(shuffle));
    std::vector<InputPart> parts;
    std::string text = Input(post.messages, shape, parts);
    for (size_t i = 0; i < changeCount; ++i) {
        const uint32_t offset = changes[4 * i] | changes[4 * i + 1] << 8 | changes[4 * i + 2] << 16;
        text[offset % text.size()] = static_cast<char>(changes[4 * i + 3]);
    }

    const std::unique_ptr<Read> read = ReadBothWays(text, parts, seed, false);
    const std::map<std::wstring, std::string>& kept = read->store.kept();
    const std::string original(data.begin(), data.end());
    if (changeCount == 0) {
        Check(kept.size() == 1 && kept.begin()->first == kWideName, "a post made whole did not come out under its name");
        Check(kept.begin()->second == original, "a post made whole came out as other bytes");
        Check(read->report.Clean(), "a post made whole was reported");
    } else if (changeCount == 1 && post.checked) {
        const auto clean = kept.find(kWideName);
        Check(clean == kept.end() || clean->second == original,
              "a yEnc post with a byte changed came out as other bytes under its own name");
    }
}

}  // namespace
}  // namespace tolvane::archiver::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    using namespace tolvane::archiver::fuzz;
    if (size == 0) return 0;
    uint32_t seed = 2166136261u;
    for (size_t i = 0; i < size; ++i) seed = (seed ^ bytes[i]) * 16777619u;
    if (bytes[0] & 1)
        ReadPost(std::span(bytes + 1, size - 1), seed);
    else
        ReadBothWays(std::string(reinterpret_cast<const char*>(bytes) + 1, size - 1), {}, seed, bytes[0] & 2);
    return 0;
}
