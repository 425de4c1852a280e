// Python's email package as the oracle: python_oracle.py's table of messages, each walked
// here with our readers, compared key by key with what Python said of every part. Where a
// row of the table says we differ (ours=), its comment says why, and Python must still
// answer otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "archiver/mime/boundary.h"
#include "archiver/mime/content_fields.h"
#include "archiver/mime/encoded_words.h"
#include "archiver/mime/header.h"
#include "archiver/tests/mime/mime_test_support.h"

namespace tolvane::archiver::mime {
namespace {

using testing::U8;
using Answer = std::optional<std::string>;  // nothing: Python's None
using Answers = std::map<std::string, Answer>;

struct OracleCase {
    std::string name;
    std::string charset;  // a charset's row: message holds bytes in it
    std::string message;
    Answers python;
    Answers ours;  // the rows' notes: what we answer where we differ
};

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

Answer Decoded(const std::string& value) {
    if (value == "-") return std::nullopt;
    if (value.starts_with("!")) return value;  // an exception Python raised, by name
    return FromHex(value);
}

std::string OraclePath() {
    const char* folder = std::getenv("TOLVANE_MIME_ORACLE");
    if (!folder) return {};
#ifdef _WIN32
    return std::string("Z:") + folder + "/answers.txt";  // Wine: the host's root is drive Z:
#else
    return std::string(folder) + "/answers.txt";
#endif
}

std::vector<OracleCase> ReadOracle() {
    std::ifstream file(OraclePath(), std::ios::binary);
    std::vector<OracleCase> cases;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty()) continue;
        const std::size_t tab = line.find('\t');
        const std::string key = line.substr(0, tab), value = line.substr(tab + 1);
        if (key == "case") {
            cases.push_back({FromHex(value), {}, {}, {}, {}});
        } else if (key == "charset") {
            cases.push_back({"charset " + FromHex(value), FromHex(value), {}, {}, {}});
        } else if (cases.empty()) {
            break;
        } else if (key == "message") {
            cases.back().message = FromHex(value);
        } else if (key.starts_with("python.")) {
            cases.back().python[key.substr(7)] = Decoded(value);
        } else if (key.starts_with("ours.")) {
            cases.back().ours[key.substr(5)] = Decoded(value);
        }
    }
    return cases;
}

const char* EncodingName(TransferEncoding encoding) {
    switch (encoding) {
    case TransferEncoding::SevenBit: return "7bit";
    case TransferEncoding::EightBit: return "8bit";
    case TransferEncoding::Binary: return "binary";
    case TransferEncoding::Base64: return "base64";
    case TransferEncoding::QuotedPrintable: return "quoted-printable";
    case TransferEncoding::UuEncode: return "uuencode";
    case TransferEncoding::Unknown: return "unknown";
    }
    return "?";
}

// The bodies of a multipart's parts, by its boundary lines: from the line after a
// delimiter to the line before the next boundary line (or the end, for one that never
// closes).
std::vector<std::string_view> Parts(std::string_view body, std::string_view boundary) {
    std::vector<std::string_view> parts;
    std::optional<std::size_t> start;
    for (std::size_t at = 0; at < body.size();) {
        const std::size_t end = std::min(body.find('\n', at), body.size());
        const std::string_view line = body.substr(at, end - at);
        const BoundaryLine match = MatchBoundary(line, boundary);
        if (match != BoundaryLine::None) {
            if (start) parts.push_back(body.substr(*start, at - *start));
            start.reset();
            if (match == BoundaryLine::Close) return parts;
            start = std::min(end + 1, body.size());
        }
        at = end + 1;
    }
    if (start) parts.push_back(body.substr(*start));
    return parts;
}

// Python's tree, walked as its email.message.walk() does: every part in order, a
// multipart's children after it, and a message/* part's body read as a message. (That
// reads a message/partial fragment as a message too, which the archiver never does: here
// it only keeps the two trees of the same shape.)
void Walk(std::string_view message, Answers& ours, int& index) {
    const HeaderBlock block = ParseHeaderBlock(message);
    const PartHeader part = ReadPartHeader(block.header);
    Defects defects;
    const std::string p = "p" + std::to_string(index++) + ".";
    ours[p + "content_type"] = part.type.MediaType();
    ours[p + "filename"] = part.name ? Answer(U8(*part.name)) : std::nullopt;
    ours[p + "disposition"] = part.disposition.kind == Disposition::None ? std::nullopt : Answer(part.disposition.token);
    ours[p + "boundary"] = part.type.IsMultipart() ? BoundaryOf(part.type, defects) : std::nullopt;
    const ParameterValue* charset = part.type.parameters.Find("charset");
    ours[p + "charset"] = charset ? Answer(U8(ParameterText(*charset, defects))) : std::nullopt;
    ours[p + "encoding"] = EncodingName(part.encoding);
    ours[p + "partial"] = std::nullopt;
    if (part.partial)
        ours[p + "partial"] = part.partial->id + "|" + std::to_string(part.partial->number) + "|" +
                              (part.partial->total ? std::to_string(*part.partial->total) : "None");
    const Field* subject = block.header.Find("Subject");
    ours[p + "subject"] = subject ? Answer(U8(DecodeEncodedWords(subject->value, defects))) : std::nullopt;

    const std::string_view body = message.substr(block.bodyOffset);
    if (part.type.IsMultipart()) {
        if (const std::optional<std::string> boundary = BoundaryOf(part.type, defects))
            for (const std::string_view child : Parts(body, *boundary)) Walk(child, ours, index);
    } else if (part.type.type == "message") {
        Walk(body, ours, index);
    }
}

Answers OurAnswers(const std::string& message) {
    Answers ours;
    const HeaderBlock block = ParseHeaderBlock(message);
    std::string fields;
    for (const Field& field : block.header.fields) fields += (fields.empty() ? "" : "\n") + field.name + ": " + field.value;
    ours["fields"] = fields;
    int parts = 0;
    Walk(message, ours, parts);
    ours["parts"] = std::to_string(parts);
    // Python's payload is a list of parts for a multipart and of one message for message/*.
    const ContentType type = ReadPartHeader(block.header).type;
    if (!type.IsMultipart() && type.type != "message") ours["body"] = message.substr(block.bodyOffset);
    return ours;
}

std::string Shown(const Answer& answer) { return answer ? "\"" + *answer + "\"" : "None"; }

TEST(OracleTest, PythonsEmailPackage) {
    const std::vector<OracleCase> cases = ReadOracle();
    ASSERT_FALSE(cases.empty()) << "no oracle answers at " << OraclePath() << " (TOLVANE_MIME_ORACLE)";
    for (const OracleCase& row : cases) {
        SCOPED_TRACE(row.name);
        if (!row.charset.empty()) continue;
        const Answers ours = OurAnswers(row.message);
        for (const auto& [key, python] : row.python) {
            SCOPED_TRACE(key);
            const auto found = ours.find(key);
            const Answer mine = found == ours.end() ? std::nullopt : found->second;
            const auto note = row.ours.find(key);
            if (note == row.ours.end()) {
                EXPECT_EQ(Shown(mine), Shown(python)) << "ours against Python";
            } else {
                EXPECT_EQ(Shown(mine), Shown(note->second)) << "ours against the row's note";
                EXPECT_NE(Shown(python), Shown(note->second)) << "the note marks no difference from Python";
            }
        }
        for (const auto& [key, mine] : ours)
            EXPECT_TRUE(row.python.count(key)) << key << " = " << Shown(mine) << ": Python has no such answer";
    }
}

// The charsets we convert ourselves, every byte of each, against Python's codecs.
TEST(OracleTest, PythonsCodecs) {
    int rows = 0;
    for (const OracleCase& row : ReadOracle()) {
        if (row.charset.empty()) continue;
        SCOPED_TRACE(row.name);
        ++rows;
        Defects defects;
        EXPECT_EQ(Shown(U8(ToUtf16(row.charset, row.message, defects))), Shown(row.python.at("text")));
    }
    EXPECT_GT(rows, 0) << "no charsets in the oracle's answers";
}

}  // namespace
}  // namespace tolvane::archiver::mime
