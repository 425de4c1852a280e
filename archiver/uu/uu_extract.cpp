#include "archiver/uu/uu_extract.h"

#include <optional>
#include <string>
#include <string_view>

#include "archiver/base/current_failure.h"
#include "archiver/output/entry_name.h"
#include "archiver/output/name_bytes.h"
#include "archiver/output/open_target.h"
#include "archiver/uu/block.h"
#include "archiver/uu/line_reader.h"

namespace tolvane::archiver::uu {
namespace {

// The start of a line for a report: printable ASCII as it is, other bytes as \xNN.
std::wstring Excerpt(std::string_view line) {
    constexpr size_t kShown = 40;
    std::wstring text;
    // The limit counts input bytes: 40 unprintable ones give 160 characters, before the dots.
    for (const char c : line.substr(0, kShown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127) {
            text += static_cast<wchar_t>(byte);
        } else {
            static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
            // Byte 0xE9 splits into 14 and 9 and comes out as \xE9.
            text += {L'\\', L'x', kHex[byte >> 4], kHex[byte & 15]};
        }
    }
    if (line.size() > kShown) text += L"...";
    return text;
}

class UuExtractor {
public:
    UuExtractor(const ByteRangeReader& input, output::TargetFolder& target, const ExtractOptions& options,
                Report& report)
        : reader_(input), target_(target), options_(options), report_(report) {}

    unsigned Run() {
        return ForEachBlock(reader_, [&](const std::string& name, std::optional<std::string>& stopLine) {
            Block(output::NameFromBytes(name, output::NameEncoding::Utf8ElseAnsi), stopLine);
        });
    }

private:
    void Block(const std::wstring& givenName, std::optional<std::string>& stopLine) {
        const std::wstring name(output::WithoutFolderPart(givenName));
        const output::CheckedName checked = output::CheckEntryName(name);
        if (checked.problem != output::NameProblem::None) {
            report_.Skipped(givenName,
                            {.kind = FailureKind::BlockNameRefused, .number = static_cast<uint64_t>(checked.problem)});
            return;
        }
        if (checked.isFolder) {  // only a bare name ending in a separator gets here
            report_.Skipped(givenName, {.kind = FailureKind::BlockNameRefused,
                                        .number = static_cast<uint64_t>(output::NameProblem::Empty)});
            return;
        }
        // Running out of memory, like any failure, loses this block only, as it loses one
        // zip entry.
        const std::optional<Failure> failure = FailureOf([&] {
            output::SafeFileWriter writer = output::OpenTargetFile(target_, checked.relative, options_.overwrite);
            const BlockEnd end = DecodeBlock(reader_, writer, stopLine);
            if (end == BlockEnd::CutShort)
                throw UnpackError(FailureKind::UuCutShort);
            if (end == BlockEnd::BadLine)
                throw UnpackError(
                    {.kind = FailureKind::UuBadLine, .name = Excerpt(*stopLine), .number = reader_.lineNumber()});
            writer.Commit(nullptr, options_.overwrite);
        });
        if (!failure)
            ++report_.extracted;
        else
            report_.Failed(name, *failure);
    }

    LineReader reader_;
    output::TargetFolder& target_;
    const ExtractOptions& options_;
    Report& report_;
};

}  // namespace

unsigned ExtractUuencoded(const ByteRangeReader& input, output::TargetFolder& target, const ExtractOptions& options,
                          Report& report) {
    return UuExtractor(input, target, options, report).Run();
}

}  // namespace tolvane::archiver::uu
