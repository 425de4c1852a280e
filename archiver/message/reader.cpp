#include "archiver/message/reader.h"

#include <algorithm>
#include <memory>

#include "archiver/base/current_failure.h"
#include "archiver/base/line_reader.h"
#include "archiver/message/input_views.h"
#include "archiver/mime/boundary.h"
#include "archiver/mime/charset.h"
#include "archiver/mime/encoded_words.h"
#include "archiver/output/entry_name.h"

namespace tolvane::archiver::message {
namespace {

// The first bytes of a file that say how it is read.
constexpr size_t kFirstLineLooked = 512;

// A news server's answer that an article follows (RFC 3977): 220, 221 or 222 and a blank.
bool IsStatusLine(std::string_view line) {
    return line.size() >= 4 && line[0] == '2' && line[1] == '2' && line[2] >= '0' && line[2] <= '2' && line[3] == ' ';
}

std::string_view FirstLine(const ByteRangeReader& file, std::string& bytes) {
    // A read may give less than asked: read on to the first line's end or the bytes' end.
    bytes.resize(static_cast<size_t>(std::min<uint64_t>(kFirstLineLooked, file.size())));
    size_t got = 0;
    while (got < bytes.size() && std::string_view(bytes.data(), got).find_first_of("\r\n") == std::string_view::npos) {
        const size_t read = file.ReadSomeAt(got, bytes.data() + got, bytes.size() - got);
        if (read == 0) break;
        got += read;
    }
    bytes.resize(got);
    const std::string_view text(bytes);
    return text.substr(0, text.find_first_of("\r\n"));
}

// Defects that lose something of a message: the others (a charset not installed, a field
// given twice) cost nothing worth a report.
bool LosesData(mime::Defect defect) {
    switch (defect) {
    case mime::Defect::FieldTooLong:
    case mime::Defect::TooManyFields:
    case mime::Defect::HeaderTooLong:
    case mime::Defect::MissingBoundary:
    case mime::Defect::BoundaryTooLong:
    case mime::Defect::InvalidPartial: return true;
    default: return false;
    }
}

// An attachment: a part with a Content-Disposition of attachment (or one RFC 2183 does not
// define), or with a file name, or of a type that is not text.
// A subject for the label: its blanks as one line shows them (an unfolded field keeps the
// tab that began its continuation).
std::wstring LabelText(std::wstring text) {
    for (wchar_t& c : text)
        if (c == L'\t') c = L' ';
    return text;
}

bool IsAttachment(const mime::PartHeader& part) {
    if (part.disposition.kind == mime::Disposition::Attachment || part.disposition.kind == mime::Disposition::Other)
        return true;
    if (part.name) return true;
    return part.type.type != "text" && part.type.type != "multipart" && part.type.type != "message";
}

}  // namespace

unsigned Reader::Read(const ByteRangeReader& input, std::span<const InputPart> parts) {
    if (parts.empty()) {
        ReadFile(input);
    } else {
        for (const InputPart& part : parts) {
            report_.partMessages.push_back(messages_ + 1);
            ReadFile(RangeInput(input, part.offset, part.length));
        }
        report_.partMessages.push_back(messages_ + 1);
    }
    posts_.Finish([&](const ByteRangeReader& joined, const std::wstring&) { ReadFile(joined); });
    return found_;
}

// Whether the file is a raw capture (a status line first: its dot-stuffing is undone, once
// for the whole file) or an mbox (a "From " line first) is decided by its first line.
void Reader::ReadFile(const ByteRangeReader& file) {
    std::string first;
    const std::string_view firstLine = FirstLine(file, first);
    const bool capture = IsStatusLine(firstLine);
    const bool mbox = firstLine.substr(0, 5) == "From ";
    std::unique_ptr<UnstuffedInput> unstuffed;
    if (capture) unstuffed = std::make_unique<UnstuffedInput>(file, room_.Run(UnstuffedInput::kChunk));
    LineReader reader(capture ? static_cast<const ByteRangeReader&>(*unstuffed) : file, room_.buffer);
    BodyCursor cursor(reader, capture ? &unstuffed->articleEnds() : nullptr, mbox);
    do {
        ReadMessage(cursor, capture, mbox);
    } while (cursor.NextMessage());
}

void Reader::ReadMessage(BodyCursor& cursor, bool capture, bool mbox) {
    ++messages_;
    PartLines lines(cursor, {});
    // A capture's status line and an mbox's envelope ("From " and the sender) come before
    // the header.
    if (capture || mbox) {
        Line line;
        if (lines.Next(line) && !(capture ? IsStatusLine(line.text) : line.text.substr(0, 5) == "From "))
            lines.Unread();
    }
    const mime::Header header = ReadHeader(lines);
    ReadEntity(cursor, header, InfoOf(header), 0, {});
}

mime::Header Reader::ReadHeader(PartLines& lines) {
    mime::HeaderReader reader;
    Line line;
    while (lines.Next(line)) {
        const mime::LineTaken taken = reader.Take(line.text);
        if (taken == mime::LineTaken::End) break;
        if (taken == mime::LineTaken::Body) {
            lines.Unread();
            break;
        }
    }
    return reader.Finish();
}

MessageInfo Reader::InfoOf(const mime::Header& header) {
    MessageInfo info;
    info.number = messages_;
    if (const mime::Field* subject = header.Find("Subject")) {
        mime::Defects defects;
        const std::wstring subjectText = mime::DecodeEncodedWords(subject->value, defects);
        const mime::SubjectParts parts = mime::ReadSubject(subjectText);
        if (report_.label.subject.empty() && messages_ == 1) report_.label.subject = LabelText(subjectText);
        info.counter = parts.counter;
        info.subjectName = parts.fileName;
        if (parts.counter) info.postKey = parts.withoutCounter + L" /" + std::to_wstring(parts.counter->total);
    }
    return info;
}

void Reader::ReportDefects(const mime::Defects& defects) {
    for (unsigned defect = 0; defect < static_cast<unsigned>(mime::Defect::kCount); ++defect)
        if (defects.Has(static_cast<mime::Defect>(defect)) && LosesData(static_cast<mime::Defect>(defect)))
            report_.ArchiveDamaged({.kind = FailureKind::MessageDamaged, .number = defect});
}

void Reader::ReadEntity(BodyCursor& cursor, const mime::Header& header, const MessageInfo& info, unsigned depth,
                        std::vector<std::string> boundaries) {
    const mime::PartHeader part = mime::ReadPartHeader(header);
    ReportDefects(header.defects);
    PartLines lines(cursor, boundaries);
    const bool mime = header.Find("Content-Type") != nullptr;
    if (mime && depth >= kDeepestParts && (part.type.IsMultipart() || part.type.type == "message")) {
        report_.ArchiveDamaged({.kind = FailureKind::PartsTooDeep, .number = kDeepestParts});
        ScanText(lines, info);
        return;
    }
    if (mime && part.type.IsMultipart()) {
        mime::Defects defects;
        const std::optional<std::string> boundary = mime::BoundaryOf(part.type, defects);
        ReportDefects(defects);
        if (boundary) {
            ReadMultipart(cursor, *boundary, info, depth, std::move(boundaries));
            return;
        }
    } else if (mime && part.type.type == "message" && part.type.subtype == "rfc822") {
        const mime::Header inner = ReadHeader(lines);
        ReadEntity(cursor, inner, InfoOf(inner), depth + 1, std::move(boundaries));
        return;
    } else if (mime && part.type.type == "message" && part.type.subtype == "partial") {
        ReportDefects(part.defects);
        if (part.partial) {
            ReadPartial(lines, *part.partial, info);
            return;
        }
    } else if (mime && part.encoding != mime::TransferEncoding::UuEncode && IsAttachment(part)) {
        ReadAttachment(lines, part);
        return;
    }
    // Text: an inline body is not written, but the blocks in it are read. A body encoded as
    // base64 or quoted-printable holds none of them as it stands.
    if (part.encoding == mime::TransferEncoding::Base64 || part.encoding == mime::TransferEncoding::QuotedPrintable) {
        Line line;
        while (lines.Next(line)) {
        }
        return;
    }
    ScanText(lines, info);
}

// The preamble, then each part after a delimiter line, until the close line; a multipart
// that never closes ends with its message (or the multipart it lies in).
void Reader::ReadMultipart(BodyCursor& cursor, const std::string& boundary, const MessageInfo& info, unsigned depth,
                           std::vector<std::string> boundaries) {
    std::vector<std::string> inside = boundaries;
    inside.push_back(boundary);
    PartLines preamble(cursor, inside);
    ScanText(preamble, info);
    for (;;) {
        Line line;
        if (!cursor.Next(line)) return;
        const mime::BoundaryLine kind = mime::MatchBoundary(line.text, boundary);
        if (kind == mime::BoundaryLine::None) {
            // An enclosing multipart's boundary: its part goes on there.
            cursor.Unread();
            return;
        }
        if (kind == mime::BoundaryLine::Close) {
            PartLines epilogue(cursor, boundaries);
            ScanText(epilogue, info);
            return;
        }
        PartLines partLines(cursor, inside);
        const mime::Header partHeader = ReadHeader(partLines);
        ReadEntity(cursor, partHeader, info, depth + 1, inside);
    }
}

// A message/partial's body is its share of the message it is part of, line ends and all.
void Reader::ReadPartial(PartLines& lines, const mime::Partial& partial, const MessageInfo& info) {
    const std::wstring label = L"message/partial " + std::wstring(partial.id.begin(), partial.id.end());
    NumberedPost* post = posts_.TakePart(label) ? posts_.Partial(partial.id) : nullptr;
    Line line;
    if (!post) {
        while (lines.Next(line)) {
        }
        return;
    }
    post->numbered->BeginPart(partial.number, partial.total, info.number);
    const std::optional<Failure> failure = FailureOf([&] {
        while (lines.Next(line)) {
            post->numbered->Write(std::span(reinterpret_cast<const uint8_t*>(line.text.data()), line.text.size()));
            post->numbered->Write(std::span(reinterpret_cast<const uint8_t*>(line.end.data()), line.end.size()));
        }
    });
    post->numbered->EndPart(!failure);
    if (failure) report_.Failed(post->name, *failure);
}

void Reader::Label(const std::wstring& given) {
    if (given.empty() || !labelled_.insert(given).second) return;
    InputLabel& label = report_.label;
    if (label.attachments.size() < InputLabel::kMostNames)
        label.attachments.push_back(given);
    else
        ++label.more;
}

std::wstring Reader::TextOfBytes(std::string_view bytes) {
    mime::Defects defects;
    return mime::ToUtf16("", bytes, defects);
}

std::optional<std::wstring> Reader::NameFor(const std::wstring& given) {
    const std::wstring name(output::WithoutFolderPart(given));
    const output::CheckedName checked = output::CheckEntryName(name);
    if (checked.problem == output::NameProblem::None && !checked.isFolder) return checked.relative;
    const output::NameProblem problem = checked.problem == output::NameProblem::None ? output::NameProblem::Empty
                                                                                     : checked.problem;
    report_.Skipped(given, {.kind = FailureKind::BlockNameRefused, .number = static_cast<uint64_t>(problem)});
    return std::nullopt;
}

unsigned ReadMessages(const ByteRangeReader& input, std::span<const InputPart> parts, FileStore& store,
                      Report& report, ReadRoom room) {
    return Reader(store, report, room).Read(input, parts);
}

}  // namespace tolvane::archiver::message
