#include "archiver/uu/input_label.h"

#include <windows.h>

#include <string_view>

#include "common/handles.h"

namespace tolvane::unpack {
namespace {

constexpr size_t kBlockSize = 1 << 20;
// A line longer than this is data, not a header or a begin line; only its start is looked at.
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
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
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

// "begin 644 name": the mode is one to four octal digits, the name the rest of the line.
bool BeginLineName(std::string_view line, std::string_view& name) {
    if (line.substr(0, 6) != "begin ") return false;
    size_t at = 6;
    const size_t modeStart = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '7') ++at;
    if (at == modeStart || at - modeStart > 4 || at >= line.size() || line[at] != ' ') return false;
    name = Trimmed(line.substr(at + 1));
    return !name.empty();
}

class LabelReader {
public:
    void Line(std::string_view line) {
        line = line.substr(0, kLongestLine);
        if (inSubject_ && !line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            subject_ += ' ';
            subject_ += Trimmed(line);
            return;
        }
        inSubject_ = false;
        std::string_view name;
        if (BeginLineName(line, name)) {
            if (label_.attachments.size() < kMostNames) label_.attachments.push_back(Text(name));
            ++names_;
            seenBegin_ = true;
        } else if (!seenBegin_ && subject_.empty() && StartsWithNoCase(line, "subject:")) {
            subject_ = Trimmed(line.substr(8));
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
    const FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return {};
    LabelReader reader;
    std::string block(kBlockSize, '\0');
    std::string carried;
    bool first = true;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr) || got == 0) break;
        std::string_view rest(block.data(), got);
        if (first && rest.substr(0, 4) == std::string_view("PK\x03\x04", 4)) return {};
        first = false;
        for (size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
            if (carried.empty()) {
                reader.Line(rest.substr(0, end));
            } else {
                carried.append(rest.substr(0, end));
                reader.Line(carried);
                carried.clear();
            }
        }
        if (carried.size() < kLongestLine) carried.append(rest.substr(0, kLongestLine - carried.size()));
    }
    if (!carried.empty()) reader.Line(carried);
    return reader.Take();
}

}  // namespace tolvane::unpack
