#include "archiver/program/input_label.h"

#include <windows.h>

#include <optional>
#include <string_view>

#include "archiver/base/unpack_error.h"
#include "archiver/input/extract_input.h"
#include "archiver/input/input_file.h"
#include "archiver/uu/begin_line.h"
#include "archiver/base/line_reader.h"

namespace tolvane::archiver::program {
namespace {

// A line longer than this is data, not a header; only its start is looked at.
constexpr size_t kLongestLine = 4096;
// A report row names this many attachments at most, then how many more there are.
constexpr size_t kMostNames = 20;

// Names and subjects are UTF-8 when they are valid UTF-8, else in the system's code page,
// as the uudecoder reads names.
std::wstring Text(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    UINT codePage = CP_UTF8;
    int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length == 0) {
        codePage = CP_ACP;
        length = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    }
    std::wstring text(length, L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), size, text.data(), length);
    return text;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

class LabelReader {
public:
    void Line(std::string_view line) {
        const std::string_view start = line.substr(0, kLongestLine);
        if (inSubject_ && !start.empty() && (start.front() == ' ' || start.front() == '\t')) {
            subject_ += ' ';
            subject_ += Trimmed(start);
            return;
        }
        inSubject_ = false;
        if (const std::optional<uu::BeginLine> begin = uu::ParseBeginLine(line)) {
            // A block without a name is reported by the decoder as such; there is nothing to list.
            if (!begin->name.empty()) {
                if (label_.attachments.size() < kMostNames) label_.attachments.push_back(Text(begin->name));
                ++names_;
            }
            seenBegin_ = true;
        } else if (!seenBegin_ && subject_.empty() && StartsWithNoCase(start, "subject:")) {
            subject_ = Trimmed(start.substr(8));
            inSubject_ = true;
        }
    }
    InputLabel Take() {
        label_.subject = Text(subject_);
        if (names_ > label_.attachments.size())
            label_.attachments.push_back(L"and " + std::to_wstring(names_ - label_.attachments.size()) + L" more");
        return std::move(label_);
    }

private:
    InputLabel label_;
    std::string subject_;
    size_t names_ = 0;
    bool inSubject_ = false;
    bool seenBegin_ = false;
};

}  // namespace

InputLabel ReadInputLabel(const std::wstring& path) {
    try {
        const input::InputFile input(path);
        if (input::IsZipInput(input)) return {};
        // The decoder's own reader, so the lines looked at are the ones it decodes.
        LineReader reader(input);
        LabelReader label;
        std::string_view line;
        while (reader.Next(line)) label.Line(line);
        return label.Take();
    } catch (const UnpackError&) {
        return {};  // the report goes on without a label
    }
}

}  // namespace tolvane::archiver::program
