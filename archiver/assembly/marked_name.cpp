/*
 * Turns a file's outcome into its on-disk name: an empty mark leaves the name unchanged.
 */
#include "archiver/assembly/marked_name.h"

namespace tolvane::archiver::assembly {
namespace {

const wchar_t* Mark(FileState state) {
    switch (state) {
    case FileState::Complete: return L"";
    case FileState::CrcError: return L"(crc32-error)";
    case FileState::SizeError: return L"(size-error)";
    case FileState::MissingParts: return L"(missing-parts)";
    }
    // Reached only by a value outside the four enumerators.
    return L"(damaged)";
}

}  // namespace

std::wstring MarkedName(std::wstring_view name, FileState state) {
    const std::wstring mark = Mark(state);
    // A dot that starts the name (".profile") begins no extension.
    const size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring_view::npos || dot == 0) return std::wstring(name) + mark;
    // Only the last dot counts: "a.tar.gz" with a size error becomes "a.tar(size-error).gz".
    return std::wstring(name.substr(0, dot)) + mark + std::wstring(name.substr(dot));
}

}  // namespace tolvane::archiver::assembly
