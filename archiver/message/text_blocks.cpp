// The blocks of the encodings in a message's text: uuencoded and xxencoded blocks (a begin
// line, data lines, an end line), the data lines of a post split over messages (only the
// first part has the begin line, only the last the end line), BinHex 4.0, and yEnc parts
// (yenc_part.cpp).
#include <memory>
#include <string>

#include "archiver/assembly/marked_name.h"
#include "archiver/base/current_failure.h"
#include "archiver/encodings/binhex_decoder.h"
#include "archiver/encodings/uu_or_xx.h"
#include "archiver/encodings/xx_data_line.h"
#include "archiver/message/reader.h"
#include "archiver/message/sequential_file.h"
#include "archiver/mime/charset.h"
#include "archiver/output/entry_name.h"
#include "archiver/uu/block.h"
#include "archiver/uu/data_line.h"

namespace tolvane::archiver::message {
namespace {

constexpr std::string_view kBinHexLine = "(This file must be converted with BinHex";
// A post's data lines carry 45 bytes each but the last: the lines a split post's later
// parts are told by.
constexpr size_t kFullLineBytes = 45;
// Bytes of a BinHex body handed to its decoder at a time; its run-length coding makes up to
// 85 times as many.
constexpr size_t kBinHexChunk = 16 * 1024;

uu::DataLine ClassifyXx(std::string_view line) {
    const encodings::XxDataLine data = encodings::ClassifyXxLine(line);
    const uu::LineKind kind = data.kind == encodings::XxLineKind::Data    ? uu::LineKind::Data
                              : data.kind == encodings::XxLineKind::Short ? uu::LineKind::Short
                                                                          : uu::LineKind::Invalid;
    return {kind, data.count};
}

constexpr uu::LineCodec kXxLines{nullptr, ClassifyXx, encodings::DecodeXxLine};

// The codec of a block whose first data line is line: the alphabet only one of them reads
// it in; for a line both read (a short one of few characters), the one that finds it of
// the length its count asks; else uuencoding's.
const uu::LineCodec& CodecOf(std::string_view line) {
    switch (encodings::JudgeDataLine(line)) {
    case encodings::LineEncoding::Uu: return uu::kUuLines;
    case encodings::LineEncoding::Xx: return kXxLines;
    case encodings::LineEncoding::Unknown: break;
    }
    const bool xxWhole = ClassifyXx(line).kind == uu::LineKind::Data;
    return xxWhole && uu::Classify(line).kind != uu::LineKind::Data ? kXxLines : uu::kUuLines;
}

// A full data line of either alphabet: how a split post's later part is told.
bool IsFullDataLine(std::string_view line) {
    switch (encodings::JudgeDataLine(line)) {
    case encodings::LineEncoding::Uu: return uu::Classify(line).count == kFullLineBytes;
    case encodings::LineEncoding::Xx: return encodings::ClassifyXxLine(line).count == kFullLineBytes;
    case encodings::LineEncoding::Unknown: break;
    }
    return false;
}

std::string_view TrimmedEnd(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The line of no bytes before a block's end line: uu's "`" (or a blank, perhaps lost in
// transit), xx's "+".
bool IsZeroLine(std::string_view line) {
    if (line.empty()) return false;  // an empty line is text's
    line = TrimmedEnd(line);
    return line.empty() || line == "`" || line == "+";
}

// A last part of a split post whose data is one short line or none: the line given is a
// data line or the line of no bytes, and what follows ends the block (the line of no bytes
// and "end", or "end"). Told by the lines ahead.
bool StartsLastPart(std::string_view line, PartLines& lines) {
    const bool zero = IsZeroLine(line);
    if (!zero && CodecOf(line).classify(line).kind == uu::LineKind::Invalid) return false;
    const std::string_view ahead = lines.Ahead(2 * uu::kLongestPlainLine + 16);
    const auto nextLine = [&](size_t& at) {
        const size_t end = std::min(ahead.find_first_of("\r\n", at), ahead.size());
        const std::string_view text = ahead.substr(at, end - at);
        at = end;
        if (at < ahead.size()) at += ahead.compare(at, 2, "\r\n") == 0 ? 2 : 1;
        return text;
    };
    size_t at = 0;
    const std::string_view next = nextLine(at);
    if (zero) return TrimmedEnd(next) == "end";
    return IsZeroLine(next) && TrimmedEnd(nextLine(at)) == "end";
}

// The start of a line for a report: printable ASCII as it is, other bytes as \xNN.
std::wstring Excerpt(std::string_view line) {
    constexpr size_t kShown = 40;
    std::wstring text;
    for (const char c : line.substr(0, kShown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127) {
            text += static_cast<wchar_t>(byte);
        } else {
            static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
            text += {L'\\', L'x', kHex[byte >> 4], kHex[byte & 15]};
        }
    }
    if (line.size() > kShown) text += L"...";
    return text;
}

// The line a block's data starts with, without taking it.
std::string_view FirstLineAhead(PartLines& lines) {
    const std::string_view ahead = lines.Ahead(uu::kLongestPlainLine * 2);
    return ahead.substr(0, ahead.find_first_of("\r\n"));
}

// Decoded bytes of a split post's part, for its numbered file.
class PartSink final : public ByteSink {
public:
    explicit PartSink(assembly::NumberedFile& numbered) : numbered_(numbered) {}
    void Write(const void* data, size_t count) override {
        numbered_.Write(std::span(static_cast<const uint8_t*>(data), count));
    }

private:
    assembly::NumberedFile& numbered_;
};

}  // namespace

std::wstring ExcerptOf(std::string_view line) { return Excerpt(line); }

void Reader::ScanText(PartLines& lines, const MessageInfo& info) {
    Line line;
    while (lines.Next(line)) {
        const std::string_view text = line.text;
        // The line views the reader's buffer, which the block's reading moves on.
        if (text.substr(0, 8) == "=ybegin ") {
            ReadYencPart(lines, std::string(text), info);
        } else if (const std::optional<uu::BeginLine> begin = uu::ParseBeginLine(text)) {
            ++found_;
            ReadBlock(lines, std::string(begin->name), info);
        } else if (text.substr(0, kBinHexLine.size()) == kBinHexLine) {
            ++found_;
            ReadBinHex(lines);
        } else if (info.SplitPost()) {
            // Looking ahead may move the reader's buffer under the line: a copy.
            const std::string copy(text);
            if (IsFullDataLine(copy) || StartsLastPart(copy, lines)) ReadSplitPostPart(lines, info, nullptr, copy, false);
        }
    }
}

void Reader::ReadBlock(PartLines& lines, const std::string& nameBytes, const MessageInfo& info) {
    const std::wstring given = TextOfBytes(nameBytes);
    Label(given);
    if (info.SplitPost()) {
        ReadSplitPostPart(lines, info, &given, {}, true);
        return;
    }
    ReadSingleBlock(lines, given, FirstLineAhead(lines));
}

// A block in one message, as it always was read: a name the rule refuses skips it, and one
// cut short or with a line that cannot be decoded leaves no file.
void Reader::ReadSingleBlock(PartLines& lines, const std::wstring& givenName, std::string_view firstLine) {
    const std::wstring name(output::WithoutFolderPart(givenName));
    const output::CheckedName checked = output::CheckEntryName(name);
    if (checked.problem != output::NameProblem::None) {
        report_.Skipped(givenName, {.kind = FailureKind::BlockNameRefused, .number = static_cast<uint64_t>(checked.problem)});
        return;
    }
    if (checked.isFolder) {  // only a bare name ending in a separator gets here
        report_.Skipped(givenName,
                        {.kind = FailureKind::BlockNameRefused, .number = static_cast<uint64_t>(output::NameProblem::Empty)});
        return;
    }
    const uu::LineCodec& codec = CodecOf(firstLine);
    const std::optional<Failure> failure = FailureOf([&] {
        const std::unique_ptr<StoredFile> file = store_.Create();
        SequentialFile out(*file);
        std::optional<std::string> stopLine;
        const uu::BlockEnd end = uu::DecodeBlock(lines, out, stopLine, room_.Run(uu::kBlockFlushSize), codec);
        if (stopLine) lines.Unread();
        if (end == uu::BlockEnd::CutShort) throw UnpackError(FailureKind::UuCutShort);
        if (end == uu::BlockEnd::BadLine)
            throw UnpackError({.kind = FailureKind::UuBadLine, .name = Excerpt(*stopLine), .number = lines.lineNumber()});
        out.Flush();
        file->Keep(checked.relative);
    });
    if (!failure)
        ++report_.extracted;
    else
        report_.Failed(name, *failure);
}

// A part of a uu or xx post split over messages: after its begin line (part 1, which names
// the file), or from its first data line (the others). Its data runs to its end line (the
// last part) or to the end of its message.
void Reader::ReadSplitPostPart(PartLines& lines, const MessageInfo& info, const std::wstring* name,
                               std::string_view firstLine, bool afterBegin) {
    NumberedPost* post = posts_.TakePart(info.postKey) ? posts_.Numbered(info.postKey) : nullptr;
    if (!post) return;
    if (name && post->name.empty()) {
        if (const std::optional<std::wstring> kept = NameFor(*name)) post->name = *kept;
    }
    const std::string first(afterBegin ? FirstLineAhead(lines) : firstLine);
    const uu::LineCodec& codec = CodecOf(first);
    post->numbered->BeginPart(info.counter->number, info.counter->total, info.number);
    PartSink sink(*post->numbered);
    std::optional<std::string> stopLine;
    uu::BlockEnd end = uu::BlockEnd::CutShort;
    const std::optional<Failure> failure = FailureOf([&] {
        if (!afterBegin && !IsZeroLine(first)) {
            // The line that told the part: already read, decoded here.
            char bytes[uu::kMaxLineBytes + 3];
            const uu::DataLine data = codec.classify(first);
            if (codec.decode(first, data.count, bytes)) sink.Write(bytes, data.count);
        }
        end = uu::DecodeBlock(lines, sink, stopLine, room_.Run(uu::kBlockFlushSize), codec);
        if (stopLine) lines.Unread();
    });
    // A part before the last ends with its message; the last ends with the end line.
    const bool last = info.counter->number >= info.counter->total;
    post->numbered->EndPart(!failure && (end == uu::BlockEnd::Complete || !last));
    if (failure) report_.Failed(post->name.empty() ? info.postKey : post->name, *failure);
}

void Reader::ReadBinHex(PartLines& lines) {
    encodings::BinHexDecoder decoder;
    std::vector<uint8_t> fork;
    std::unique_ptr<StoredFile> file;
    std::optional<SequentialFile> out;
    std::optional<std::wstring> name;
    bool refused = false;
    const std::optional<Failure> failure = FailureOf([&] {
        while (!decoder.status().closed) {
            const size_t chunk = room_.Run(kBinHexChunk);
            const std::span<const uint8_t> bytes = lines.AheadBytes(chunk);
            if (bytes.empty()) break;
            const size_t taken = decoder.Decode(bytes.first(std::min(bytes.size(), chunk)), fork);
            lines.Consume(taken);
            if (decoder.status().headerRead && !name && !refused) {
                mime::Defects defects;
                const std::wstring given = mime::ToUtf16("macintosh", decoder.header().name, defects);
                Label(given);
                name = NameFor(given);
                refused = !name;
                if (name) {
                    file = store_.Create();
                    out.emplace(*file);
                }
            }
            if (out) out->Write(fork.data(), fork.size());
            fork.clear();
        }
    });
    if (failure) {
        report_.Failed(name.value_or(L"BinHex"), *failure);
        return;
    }
    if (refused) return;
    if (!name) {
        report_.Failed(L"BinHex", {.kind = FailureKind::BinHexDamaged});
        return;
    }
    const encodings::BinHexStatus& status = decoder.status();
    assembly::FileState state = assembly::FileState::Complete;
    if (!status.complete || status.headerCrc == encodings::BinHexCrc::Failed)
        state = assembly::FileState::SizeError;
    else if (status.dataCrc == encodings::BinHexCrc::Failed)
        state = assembly::FileState::CrcError;
    const std::wstring kept = assembly::MarkedName(*name, state);
    const std::optional<Failure> keeping = FailureOf([&] {
        out->Flush();
        file->Keep(kept);
    });
    if (keeping) {
        report_.Failed(*name, *keeping);
        return;
    }
    ++report_.extracted;
    if (state == assembly::FileState::SizeError) report_.Failed(*name, {.kind = FailureKind::BinHexDamaged, .name = kept});
    if (state == assembly::FileState::CrcError) report_.Failed(*name, {.kind = FailureKind::BinHexDataCrc, .name = kept});
    if (decoder.header().resourceLength > 0)
        report_.Skipped(*name, {.kind = FailureKind::BinHexResourceLeftOut, .number = decoder.header().resourceLength});
}

}  // namespace tolvane::archiver::message
