// The header side of a message (archiver/mime) over arbitrary bytes: the header block,
// every field as a structured value with RFC 2231 and RFC 2047, the subject's counter and
// the boundary matcher. Checks beyond the sanitizers:
//
// - Memory bounded by the input: no field, header, parameter or decoded text larger than
//   what it was read from (or the named limits).
// - The header read line by line, as the message reader streams it, equals the block read
//   whole.
// - RFC 2231 assembly against a slow reference that looks every section number up by
//   scanning all the parameters.
// - Round trips: bytes percent-encoded into shuffled RFC 2231 sections, UTF-8 text into
//   encoded-words split at any byte, a counter appended to a subject, a boundary made into
//   its delimiter and closing lines: each read back to what it was made from.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archiver/fuzz/fuzz_check.h"
#include "archiver/mime/boundary.h"
#include "archiver/mime/charset.h"
#include "archiver/mime/content_fields.h"
#include "archiver/mime/encoded_words.h"
#include "archiver/mime/header.h"
#include "archiver/mime/parameters.h"
#include "archiver/mime/structured.h"
#include "archiver/mime/subject.h"

namespace tolvane::archiver::fuzz {
namespace {

using namespace archiver::mime;

// A small deterministic generator seeded by the input, for shuffles and split points.
class Draws {
public:
    explicit Draws(std::string_view input) {
        for (const char c : input) state_ = state_ * 1099511628211u ^ static_cast<unsigned char>(c);
    }
    std::uint64_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Next() % n); }

private:
    std::uint64_t state_ = 1469598103934665603u;
};

bool SameFields(const Header& a, const Header& b) {
    if (a.fields.size() != b.fields.size() || !(a.defects == b.defects)) return false;
    for (std::size_t i = 0; i < a.fields.size(); ++i)
        if (a.fields[i].name != b.fields[i].name || a.fields[i].value != b.fields[i].value ||
            a.fields[i].cut != b.fields[i].cut)
            return false;
    return true;
}

void CheckHeader(std::string_view input, const HeaderBlock& block) {
    Check(block.bodyOffset <= input.size(), "the body starts past the input");
    Check(block.header.fields.size() <= kMaxFields, "more fields than kMaxFields");
    std::size_t bytes = 0;
    for (const Field& field : block.header.fields) {
        Check(field.value.size() <= kMaxFieldBytes, "a field longer than kMaxFieldBytes");
        bytes += field.name.size() + field.value.size();
    }
    Check(bytes <= kMaxHeaderBytes && bytes <= input.size(), "the header holds more than it was read from");

    HeaderReader reader;
    std::size_t at = 0;
    while (at < input.size()) {
        const std::size_t end = std::min(input.find_first_of("\r\n", at), input.size());
        std::size_t next = end;
        if (next < input.size()) next += input.compare(next, 2, "\r\n") == 0 ? 2 : 1;
        const LineTaken taken = reader.Take(input.substr(at, end - at));
        if (taken == LineTaken::Body) break;
        at = next;
        if (taken == LineTaken::End) break;
    }
    Check(SameFields(reader.Finish(), block.header), "the header read line by line differs from the block");
}

// RFC 2231 as its text says, the slow way: for each base name, each section number looked
// up by scanning every parameter, the first of each kind taken.
std::optional<std::string> ReferenceValue(std::span<const RawParameter> raw, std::string_view base) {
    Defects ignored;
    const auto find = [&](const std::string& name) -> const RawParameter* {
        for (const RawParameter& p : raw)
            if (p.name == name) return &p;
        return nullptr;
    };
    const auto prefixOff = [](std::string_view text) {
        const std::size_t first = text.find('\'');
        const std::size_t second = first == std::string_view::npos ? first : text.find('\'', first + 1);
        return second == std::string_view::npos ? text : text.substr(second + 1);
    };
    const std::string name(base);
    // RFC 2231 has no '*' inside a name: "a*b*" is a name of its own, never b's extended
    // form, and its value is as written.
    if (name.find('*') != std::string::npos) {
        const RawParameter* plain = find(name);
        return plain ? std::optional<std::string>(plain->value) : std::nullopt;
    }
    const std::string starred = name + "*";
    if (const RawParameter* whole = find(starred)) return PercentDecoded(prefixOff(whole->value), ignored);
    std::optional<std::string> joined;
    // Each number up to the longest name's worth of digits could be spelt there (leading
    // zeros are allowed), and no further than the largest number kept.
    std::size_t longest = 0;
    for (const RawParameter& p : raw)
        if (p.name.starts_with(starred)) longest = std::max(longest, p.name.size() - starred.size());
    const std::size_t numbers = longest >= 3 ? kMaxSections : std::min<std::size_t>(kMaxSections, longest == 2 ? 100 : 10);
    for (std::size_t number = 0; number < numbers; ++number) {
        const RawParameter* section = nullptr;
        bool encoded = false;
        for (const RawParameter& p : raw) {
            if (!p.name.starts_with(starred)) continue;
            std::string_view digits = std::string_view(p.name).substr(starred.size());
            const bool star = digits.ends_with('*');
            if (star) digits.remove_suffix(1);
            if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            const std::size_t nonZero = std::min(digits.find_first_not_of('0'), digits.size());
            const std::string_view significant = digits.substr(nonZero);
            if (significant.size() > 3 || (significant.empty() ? 0 : std::stoul(std::string(significant))) != number)
                continue;
            section = &p;
            encoded = star;
            break;
        }
        if (!section) continue;
        std::string_view text = section->value;
        if (number == 0 && encoded) text = prefixOff(text);
        joined = joined.value_or("") + (encoded ? PercentDecoded(text, ignored) : std::string(text));
    }
    if (joined) return joined;
    if (const RawParameter* plain = find(name)) return plain->value;
    return std::nullopt;
}

void CheckStructured(std::string_view value) {
    Defects defects;
    const StructuredValue parsed = ParseStructured(value, defects);
    Check(parsed.parameters.size() <= kMaxParameters, "more parameters than kMaxParameters");
    std::size_t bytes = parsed.token.size();
    for (const RawParameter& p : parsed.parameters) bytes += p.name.size() + p.value.size();
    Check(bytes <= value.size(), "parameters hold more than their field");
    const Parameters parameters(parsed.parameters, defects);
    for (const Parameter& p : parameters.all()) {
        Check(p.value.bytes.size() <= value.size(), "an assembled value is longer than its field");
        const std::optional<std::string> reference = ReferenceValue(parsed.parameters, p.name);
        Check(reference && *reference == p.value.bytes, "RFC 2231 assembly differs from the reference");
        Check(ParameterText(p.value, defects).size() <= p.value.bytes.size(), "a value's text is longer than its bytes");
    }
    ContentType type = ParseContentType(value, defects);
    ContentDisposition disposition = ParseContentDisposition(value, defects);
    if (const std::optional<std::wstring> name = AttachmentName(disposition, type, defects))
        Check(!name->empty() && name->size() <= value.size(), "an attachment name empty or longer than its field");
    if (const std::optional<Partial> partial = PartialOf(type, defects))
        Check(partial->number >= 1 && partial->number <= kMaxPartNumber, "a partial number out of range");
}

// Bytes percent-encoded into sections of random lengths, given in a random order.
void RoundTripRfc2231(std::string_view bytes, Draws& draws) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::vector<std::string> sections;
    std::string current = "utf-8'en'";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        current += '%';
        current += kHex[c >> 4];
        current += kHex[c & 15];
        if (draws.Below(8) == 0 && sections.size() + 2 < kMaxParameters) {
            sections.push_back(std::move(current));
            current.clear();
        }
    }
    sections.push_back(std::move(current));
    std::vector<RawParameter> raw;
    for (std::size_t i = 0; i < sections.size(); ++i)
        raw.push_back({"name*" + std::to_string(i) + "*", sections[i], true, false});
    for (std::size_t i = raw.size(); i > 1; --i) std::swap(raw[i - 1], raw[draws.Below(i)]);
    Defects defects;
    const Parameters parameters(raw, defects);
    const ParameterValue* value = parameters.Find("name");
    Check(value && value->bytes == bytes && value->charset == "utf-8" && value->language == "en" && !defects.Any(),
          "shuffled RFC 2231 sections did not assemble to their bytes");
}

// UTF-8 text as B and Q words cut at random bytes (inside characters too), folded between.
void RoundTripEncodedWords(std::string_view input, Draws& draws) {
    Defects ignored;
    const std::wstring text = Utf8ToUtf16(input, ignored);
    const std::string utf8 = Utf16ToUtf8(text);
    static constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t take = std::min(utf8.size() - at, 1 + draws.Below(40));
        const std::string_view chunk = std::string_view(utf8).substr(at, take);
        at += take;
        if (!encoded.empty()) encoded += draws.Below(2) ? " " : "\t  ";
        if (draws.Below(2)) {
            encoded += "=?UTF-8?B?";
            for (std::size_t i = 0; i < chunk.size(); i += 3) {
                std::uint32_t group = 0;
                const std::size_t n = std::min<std::size_t>(3, chunk.size() - i);
                for (std::size_t j = 0; j < 3; ++j)
                    group = group << 8 | (j < n ? static_cast<unsigned char>(chunk[i + j]) : 0u);
                for (std::size_t j = 0; j < 4; ++j) encoded += j <= n ? kBase64[(group >> (18 - 6 * j)) & 63] : '=';
            }
        } else {
            encoded += "=?utf-8?q?";
            for (const char c : chunk) {
                const unsigned char b = static_cast<unsigned char>(c);
                if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) {
                    encoded += c;
                } else if (b == ' ') {
                    encoded += '_';
                } else {
                    static constexpr char kHex[] = "0123456789ABCDEF";
                    encoded += '=';
                    encoded += kHex[b >> 4];
                    encoded += kHex[b & 15];
                }
            }
        }
        encoded += "?=";
    }
    Defects defects;
    Check(DecodeEncodedWords(encoded, defects) == text && !defects.Any(),
          "text encoded as encoded-words did not decode to itself");
}

void CheckSubject(std::string_view input, Draws& draws) {
    Defects defects;
    const std::wstring subject = DecodeEncodedWords(input, defects);
    Check(subject.size() <= input.size(), "a decoded subject is longer than its bytes");
    const SubjectParts parts = ReadSubject(subject);
    if (parts.counter) {
        Check(parts.counter->begin < parts.counter->end && parts.counter->end <= subject.size(),
              "a counter placed outside its subject");
        Check(parts.counter->total >= 1 && parts.counter->total <= kMaxPartNumber, "a counter's total out of range");
    }
    Check(parts.withoutCounter.size() <= subject.size(), "the subject without its counter is longer");
    if (parts.fileName) Check(parts.fileName->size() <= subject.size(), "a subject's file name is longer than it");

    const std::uint32_t total = 1 + static_cast<std::uint32_t>(draws.Below(kMaxPartNumber));
    const std::uint32_t number = static_cast<std::uint32_t>(draws.Below(total + 1));
    static constexpr const wchar_t* kForms[] = {L" (%u/%u)", L" [%u/%u]", L" %u of %u", L" part %u/%u", L" (%u of %u)"};
    wchar_t counter[64];
    std::swprintf(counter, 64, kForms[draws.Below(5)], number, total);
    const SubjectParts appended = ReadSubject(subject + counter);
    Check(appended.counter && appended.counter->number == number && appended.counter->total == total,
          "a counter at the end of a subject was not the one read");
}

void CheckBoundary(std::string_view input) {
    std::string boundary(input.substr(0, kLongestRfcBoundary));
    std::erase_if(boundary, [](char c) { return c == '\r' || c == '\n'; });
    while (!boundary.empty() && (boundary.back() == ' ' || boundary.back() == '\t')) boundary.pop_back();
    if (boundary.empty()) return;
    Check(MatchBoundary("--" + boundary + "\r\n", boundary) == BoundaryLine::Delimiter, "a delimiter line not matched");
    Check(MatchBoundary("--" + boundary + "-- \t\n", boundary) == BoundaryLine::Close, "a closing line not matched");
    Check(MatchBoundary("--" + boundary + "x", boundary) == BoundaryLine::None, "a longer boundary matched");
    const std::string_view line = input.substr(0, input.find('\n'));
    const BoundaryLine found = MatchBoundary(line, boundary);
    if (found != BoundaryLine::None) Check(line.starts_with("--" + boundary), "a line matched without its boundary");
}

}  // namespace
}  // namespace tolvane::archiver::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvane::archiver::fuzz;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Draws draws(input);
    const tolvane::archiver::mime::HeaderBlock block = tolvane::archiver::mime::ParseHeaderBlock(input);
    CheckHeader(input, block);
    for (const tolvane::archiver::mime::Field& field : block.header.fields) CheckStructured(field.value);
    tolvane::archiver::mime::ReadPartHeader(block.header);
    // The whole input as one field's value too, and as a subject: the fields above are
    // only what the header rules let through.
    const std::string_view value = input.substr(0, tolvane::archiver::mime::kMaxFieldBytes);
    CheckStructured(value);
    CheckSubject(value, draws);
    RoundTripRfc2231(value.substr(0, 4096), draws);
    RoundTripEncodedWords(value.substr(0, 4096), draws);
    CheckBoundary(input);
    return 0;
}
