// A yEnc part: its =ybegin line (and =ypart line, for a post of several parts), its body
// decoded in runs of bytes as large as the reader holds (never a line at a time: lines may be
// of any length, with blanks at either end that are data), its =yend line. The part's bytes
// go where it says they belong in the file of its name and size, however its parts are
// spread over the input.
#include <algorithm>
#include <string>

#include "archiver/base/current_failure.h"
#include "archiver/encodings/yenc_decoder.h"
#include "archiver/message/reader.h"
#include "archiver/message/yenc_lines.h"

namespace tolvane::archiver::message {
namespace {

// Bytes of a body handed to the decoder at a time.
constexpr size_t kYencRun = 256 * 1024;

}  // namespace

void Reader::ReadYencPart(PartLines& lines, std::string_view beginLine, const MessageInfo& info) {
    const std::optional<YencBegin> begin = ParseYencBegin(beginLine);
    if (!begin) {
        report_.Failed(ExcerptOf(beginLine), {.kind = FailureKind::YencHeaderUnreadable, .name = ExcerptOf(beginLine)});
        return;
    }
    ++found_;
    const std::wstring given = TextOfBytes(begin->name);
    Label(given);
    const std::optional<std::wstring> name = NameFor(given);
    const std::wstring shown = name.value_or(given);

    // Where the part belongs: its =ypart line (or the numbers some posters put on the
    // =ybegin line), or all of the file for a post of one part.
    std::optional<assembly::ByteRange> range;
    const bool multipart = begin->part.has_value() || begin->partBegin.has_value();
    if (begin->partBegin && begin->partEnd && *begin->partBegin >= 1 && *begin->partEnd >= *begin->partBegin) {
        range = assembly::ByteRange{*begin->partBegin - 1, *begin->partEnd};
    } else if (multipart) {
        Line line;
        if (lines.Next(line)) {
            if (const std::optional<YencPart> part = ParseYencPart(line.text))
                range = assembly::ByteRange{part->begin - 1, part->end};
            else
                lines.Unread();
        }
        if (!range) report_.Failed(shown, {.kind = FailureKind::YencPartLineMissing, .number = begin->part.value_or(0)});
    } else {
        range = assembly::ByteRange{0, begin->size};
    }
    PlacedPost* post = name && range && posts_.TakePart(*name) ? posts_.Placed(*name, begin->size) : nullptr;
    if (post) {
        post->placed->BeginPart(*range, info.number);
        post->partNumbers.push_back(begin->part.value_or(multipart ? 0 : 1));
        if (begin->total) post->total = begin->total;
    }

    // The body, to the =yend line; a part not placed is read past.
    encodings::YencDecoder decoder;
    const std::optional<Failure> failure = FailureOf([&] {
        for (;;) {
            const std::span<const uint8_t> bytes = lines.AheadBytes(room_.Run(kYencRun));
            if (bytes.empty()) {
                // Its message, or its MIME part, ended first: the part is cut short, which
                // the file's report says once its other parts are in.
                if (post) post->placed->EndPart(decoder.crc(), std::nullopt, false);
                return;
            }
            if (decoded_.size() < bytes.size()) decoded_.resize(bytes.size());
            const encodings::YencDecoder::Result result = decoder.Decode(bytes, decoded_.data());
            if (post) post->placed->Write(std::span(decoded_).first(result.produced));
            lines.Consume(result.consumed);
            if (result.stop == encodings::YencStop::None) continue;
            // A keyword line: the decoder stopped just past its "=y".
            Line rest;
            lines.Next(rest);
            const std::string keywordLine = "=y" + std::string(rest.text);
            if (const std::optional<YencEnd> end = ParseYencEnd(keywordLine)) {
                const std::optional<uint32_t> expected = end->partCrc ? end->partCrc : multipart ? std::nullopt : end->crc;
                if (post) {
                    if (end->crc && std::find(post->fileCrcs.begin(), post->fileCrcs.end(), *end->crc) == post->fileCrcs.end())
                        post->fileCrcs.push_back(*end->crc);
                    // The end line's size (the part's: the file's, for a post of one part)
                    // is a check as the CRCs are; a copy that fails it gives way to one
                    // that passes.
                    post->placed->EndPart(decoder.crc(), expected, true, end->size);
                }
                return;
            }
            // Another part began before this one's end line came: it was cut short there.
            if (post) post->placed->EndPart(decoder.crc(), std::nullopt, false);
            lines.Hold(keywordLine, rest.end);
            return;
        }
    });
    if (failure) report_.Failed(shown, *failure);
}

}  // namespace tolvane::archiver::message
