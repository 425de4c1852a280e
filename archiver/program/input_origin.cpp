#include "archiver/program/input_origin.h"

#include <windows.h>

#include "archiver/base/unpack_error.h"
#include "archiver/input/input_file.h"
#include "common/environment.h"
#include "common/input_origin.h"
#include "common/utf8.h"

namespace tolvane::archiver::program {
namespace {

// Far more than any post's files take (a line a file): a longer list is none of Tolvane's.
constexpr uint64_t kLargestGroupList = 16 << 20;

bool SamePath(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::optional<uint64_t> Decimal(std::string_view digits) {
    if (digits.empty() || digits.size() > 19) return std::nullopt;
    uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

// The list's bytes, or nothing when it cannot be read whole.
std::optional<std::string> ReadList(const std::wstring& path) {
    try {
        const input::InputFile list(path);
        if (list.size() > kLargestGroupList) return std::nullopt;
        std::string text(static_cast<size_t>(list.size()), '\0');
        if (!list.ReadAt(0, text.data(), text.size())) return std::nullopt;
        return text;
    } catch (const UnpackError&) {
        return std::nullopt;
    }
}

}  // namespace

std::wstring FullPath(const std::wstring& path) {
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return path;
    full.resize(length);
    return full;
}

std::optional<std::vector<GroupFile>> ParseGroupList(std::string_view text, uint64_t copySize) {
    std::vector<GroupFile> files;
    uint64_t end = 0;  // of the file before
    while (!text.empty()) {
        const size_t lineEnd = text.find('\n');
        std::string_view line = text.substr(0, lineEnd);
        text = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t tab = line.find('\t');
        const size_t secondTab = tab == std::string_view::npos ? tab : line.find('\t', tab + 1);
        if (secondTab == std::string_view::npos) return std::nullopt;
        const std::optional<uint64_t> offset = Decimal(line.substr(0, tab));
        const std::optional<uint64_t> length = Decimal(line.substr(tab + 1, secondTab - tab - 1));
        const std::string_view path = line.substr(secondTab + 1);
        if (!offset || !length || path.empty() || *offset < end || *length > copySize || *offset > copySize - *length)
            return std::nullopt;
        files.push_back({{*offset, *length}, Wide(path)});
        end = *offset + *length;
    }
    if (files.empty()) return std::nullopt;
    return files;
}

std::optional<InputOrigin> ToldOrigin(const std::wstring& input) {
    const std::wstring given = FullPath(input);
    const std::wstring copy = EnvironmentVariable(kInputCopyVariable);
    const std::wstring original = EnvironmentVariable(kInputOriginalVariable);
    if (copy.empty() || original.empty() || !SamePath(FullPath(copy), given)) return std::nullopt;
    InputOrigin origin{original, given, {}};
    const std::wstring list = EnvironmentVariable(kInputGroupVariable);
    if (list.empty()) return origin;
    // A list that cannot be read leaves the copy one input, its files one after another:
    // what they hold is still read, only a last line without its line end runs on into the
    // next file's first.
    const std::optional<std::string> text = ReadList(list);
    if (!text) return origin;
    try {
        const input::InputFile copyFile(given);
        if (std::optional<std::vector<GroupFile>> group = ParseGroupList(*text, copyFile.size()))
            origin.group = std::move(*group);
    } catch (const UnpackError&) {
    }
    return origin;
}

}  // namespace tolvane::archiver::program
