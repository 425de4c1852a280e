// A MIME attachment's body, decoded by its transfer encoding into a file of its name: base64
// in runs of bytes as large as the reader holds, up to the next boundary line; quoted-
// printable and the unencoded ones line by line, the line end before a boundary left out
// (RFC 2046: it belongs to the boundary). A part without a name is named by its type.
#include <array>
#include <memory>
#include <string>

#include "archiver/assembly/marked_name.h"
#include "archiver/base/current_failure.h"
#include "archiver/encodings/base64_decoder.h"
#include "archiver/encodings/quoted_printable.h"
#include "archiver/message/reader.h"
#include "archiver/message/sequential_file.h"

namespace tolvane::archiver::message {
namespace {

constexpr size_t kBase64Run = 256 * 1024;

// "part-3.jpg": the attachments without a name, numbered in the order met, with the
// extension their type is known by.
std::wstring NameByType(const mime::ContentType& type, unsigned number) {
    struct Known {
        const char* type;
        const wchar_t* extension;
    };
    static constexpr Known kKnown[] = {
        {"image/jpeg", L".jpg"}, {"image/png", L".png"}, {"image/gif", L".gif"}, {"image/bmp", L".bmp"},
        {"image/tiff", L".tif"}, {"application/pdf", L".pdf"}, {"application/zip", L".zip"},
        {"application/x-zip-compressed", L".zip"}, {"application/x-rar-compressed", L".rar"},
        {"application/vnd.rar", L".rar"}, {"application/x-7z-compressed", L".7z"}, {"application/gzip", L".gz"},
        {"application/msword", L".doc"}, {"audio/mpeg", L".mp3"}, {"audio/wav", L".wav"}, {"video/mp4", L".mp4"},
        {"video/mpeg", L".mpg"}, {"text/plain", L".txt"}, {"text/html", L".html"}, {"message/rfc822", L".eml"},
    };
    const std::string media = type.MediaType();
    const wchar_t* extension = L".bin";
    for (const Known& known : kKnown)
        if (media == known.type) extension = known.extension;
    return L"part-" + std::to_wstring(number) + extension;
}

std::span<const uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

void Reader::ReadAttachment(PartLines& lines, const mime::PartHeader& part) {
    ++found_;
    const std::wstring given = part.name ? *part.name : NameByType(part.type, ++unnamed_);
    Label(given);
    const std::optional<std::wstring> name = NameFor(given);
    Line line;
    if (!name) {
        while (lines.Next(line)) {
        }
        return;
    }
    assembly::FileState state = assembly::FileState::Complete;
    std::optional<Failure> damage;
    const std::optional<Failure> failure = FailureOf([&] {
        const std::unique_ptr<StoredFile> file = store_.Create();
        SequentialFile out(*file);
        if (part.encoding == mime::TransferEncoding::Base64) {
            encodings::Base64Decoder decoder;
            for (;;) {
                const std::span<const uint8_t> bytes = lines.AheadBytes(room_.Run(kBase64Run));
                if (bytes.empty()) break;
                if (decoded_.size() < encodings::Base64Decoder::MaxOutput(bytes.size()))
                    decoded_.resize(encodings::Base64Decoder::MaxOutput(bytes.size()));
                out.Write(decoded_.data(), decoder.Decode(bytes, decoded_.data()));
                lines.Consume(bytes.size());
            }
            std::array<uint8_t, 2> tail{};
            out.Write(tail.data(), decoder.Finish(tail.data()));
            const encodings::Base64Defects& defects = decoder.defects();
            // A last group without all its characters: the data was cut, and is shorter than sent.
            if (defects.truncated) state = assembly::FileState::SizeError;
            if (defects.strayCharacters > 0) damage = Failure{.kind = FailureKind::Base64Damaged, .number = defects.strayCharacters};
        } else {
            // Line by line, the line end held until the next line shows it is not the last.
            encodings::QuotedPrintableDecoder quoted;
            const bool decode = part.encoding == mime::TransferEncoding::QuotedPrintable;
            std::string end;
            const auto put = [&](std::string_view bytes) {
                if (!decode) {
                    out.Write(bytes.data(), bytes.size());
                    return;
                }
                if (decoded_.size() < encodings::QuotedPrintableDecoder::MaxOutput(bytes.size()))
                    decoded_.resize(encodings::QuotedPrintableDecoder::MaxOutput(bytes.size()));
                out.Write(decoded_.data(), quoted.Decode(BytesOf(bytes), decoded_.data()));
            };
            while (lines.Next(line)) {
                put(end);
                put(line.text);
                end.assign(line.end);
            }
            if (!lines.endedAtBoundary()) put(end);
            if (decode) {
                if (decoded_.size() < encodings::QuotedPrintableDecoder::MaxOutput(0))
                    decoded_.resize(encodings::QuotedPrintableDecoder::MaxOutput(0));
                out.Write(decoded_.data(), quoted.Finish(decoded_.data()));
                if (quoted.defects().malformedEscapes > 0)
                    damage = Failure{.kind = FailureKind::QuotedPrintableDamaged, .number = quoted.defects().malformedEscapes};
            }
        }
        out.Flush();
        file->Keep(assembly::MarkedName(*name, state));
    });
    if (failure) {
        report_.Failed(*name, *failure);
        return;
    }
    ++report_.extracted;
    if (state != assembly::FileState::Complete)
        report_.Failed(*name, {.kind = FailureKind::KeptSizeError, .name = assembly::MarkedName(*name, state)});
    if (damage) report_.Failed(*name, *damage);
}

}  // namespace tolvane::archiver::message
