#include "archiver/mime/header.h"

#include <algorithm>

#include "archiver/mime/ascii.h"

namespace tolvane::archiver::mime {
namespace {

// RFC 5322's ftext: printable ASCII but the colon.
bool IsNameByte(char c) { return c >= 33 && c <= 126 && c != ':'; }

// The field name of a line "name: value", or nothing when the line is no field. Blanks
// between the name and the colon are RFC 822's obsolete syntax, which readers must take.
std::optional<std::string_view> FieldName(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
    if (!std::all_of(name.begin(), name.end(), IsNameByte)) return std::nullopt;
    return name;
}

}  // namespace

const Field* Header::Find(std::string_view name) const {
    for (const Field& field : fields)
        if (EqualsNoCase(field.name, name)) return &field;
    return nullptr;
}

std::size_t Header::Count(std::string_view name) const {
    return std::count_if(fields.begin(), fields.end(),
                         [&](const Field& field) { return EqualsNoCase(field.name, name); });
}

LineTaken HeaderReader::Take(std::string_view line) {
    const bool first = lines_++ == 0;
    if (line.empty()) {
        CloseField();
        ended_ = true;
        return LineTaken::End;
    }
    if (IsBlank(line.front())) {
        if (!inField_) {
            header_.defects.Add(Defect::FirstLineIsContinuation);
            return LineTaken::Header;
        }
        Append(line);
        return LineTaken::Header;
    }
    CloseField();
    if (const std::optional<std::string_view> name = FieldName(line)) {
        if (name->empty()) {
            // Python's email drops such a line too; its continuation lines go with it.
            header_.defects.Add(Defect::FieldWithoutName);
            inField_ = true;
            keeping_ = false;
            return LineTaken::Header;
        }
        StartField(*name, line.substr(line.find(':') + 1));
        return LineTaken::Header;
    }
    if (line.starts_with("From ")) {
        if (first)
            header_.envelope = std::string(line.substr(0, kMaxFieldBytes));
        else
            header_.defects.Add(Defect::MisplacedEnvelope);
        return LineTaken::Header;
    }
    header_.defects.Add(Defect::BodyWithoutBlankLine);
    ended_ = true;
    return LineTaken::Body;
}

void HeaderReader::StartField(std::string_view name, std::string_view value) {
    inField_ = true;
    keeping_ = false;
    if (header_.fields.size() >= kMaxFields) {
        header_.defects.Add(Defect::TooManyFields);
        return;
    }
    if (bytes_ + name.size() >= kMaxHeaderBytes) {
        header_.defects.Add(Defect::HeaderTooLong);
        return;
    }
    keeping_ = true;
    field_ = Field{std::string(name), std::string(), false};
    bytes_ += name.size();
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
    Append(value);
}

void HeaderReader::Append(std::string_view text) {
    if (!keeping_ || field_.cut) return;
    const std::size_t fieldRoom = kMaxFieldBytes - field_.value.size();
    const std::size_t headerRoom = kMaxHeaderBytes - bytes_;
    if (text.size() > fieldRoom || text.size() > headerRoom) {
        field_.cut = true;
        header_.defects.Add(fieldRoom <= headerRoom ? Defect::FieldTooLong : Defect::HeaderTooLong);
        text = text.substr(0, std::min(fieldRoom, headerRoom));
    }
    field_.value.append(text);
    bytes_ += text.size();
}

void HeaderReader::CloseField() {
    if (inField_ && keeping_) {
        // A value may start on a continuation line ("Subject:" alone, then the text).
        field_.value = std::string(TrimBlanks(field_.value));
        header_.fields.push_back(std::move(field_));
        field_ = Field{};
    }
    inField_ = false;
    keeping_ = false;
}

Header HeaderReader::Finish() {
    CloseField();
    if (!ended_) header_.defects.Add(Defect::HeaderWithoutEnd);
    Header done = std::move(header_);
    *this = HeaderReader{};
    return done;
}

HeaderBlock ParseHeaderBlock(std::string_view message) {
    HeaderReader reader;
    std::size_t at = 0;
    while (at < message.size()) {
        const std::size_t end = std::min(message.find_first_of("\r\n", at), message.size());
        std::size_t next = end;
        if (next < message.size()) next += message.compare(next, 2, "\r\n") == 0 ? 2 : 1;
        const LineTaken taken = reader.Take(message.substr(at, end - at));
        if (taken == LineTaken::Body) return {reader.Finish(), at};
        at = next;
        if (taken == LineTaken::End) return {reader.Finish(), at};
    }
    return {reader.Finish(), message.size()};
}

}  // namespace tolvane::archiver::mime
