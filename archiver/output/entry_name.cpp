/*
 * Turns an entry's name into a relative path with backslashes, or into the reason it is refused.
 * CheckEntryName judges the start of the whole name, then walks the components, drops empty and
 * "." ones, and appends those CheckComponent accepts. The first problem found ends the walk, so
 * the order of the tests decides which reason is reported.
 */
#include "archiver/output/entry_name.h"

#include <array>
#include <vector>

namespace tolvane::archiver::output {
namespace {

constexpr size_t kMaxComponent = 255;
constexpr size_t kMaxName = 32000;

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

wchar_t UpperAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool EqualsUpper(std::wstring_view text, std::wstring_view upper) {
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (UpperAscii(text[i]) != upper[i]) return false;
    return true;
}

bool HasBadCharacter(std::wstring_view component) {
    for (wchar_t c : component) {
        if (c < 32) return true;
        if (c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' || c == L'*') return true;
    }
    return false;
}

// Windows maps these names to devices in every folder, whatever extension follows and
// with blanks before the extension ("nul .txt" is NUL too). The superscript digits
// count as digits for COM and LPT.
bool IsReservedDevice(std::wstring_view component) {
    // For "nul .txt" the cut at the first dot leaves "nul ", and the loop then makes it "nul".
    std::wstring_view base = component.substr(0, component.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
    static constexpr std::array<std::wstring_view, 6> kPlain = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (std::wstring_view device : kPlain)
        if (EqualsUpper(base, device)) return true;
    // COM and LPT count only with exactly one digit, 1 to 9 or a superscript: "com1.txt" is
    // reserved, "com10" and "com0" are not.
    if (base.size() != 4) return false;
    if (!EqualsUpper(base.substr(0, 3), L"COM") && !EqualsUpper(base.substr(0, 3), L"LPT")) return false;
    const wchar_t digit = base[3];
    return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

NameProblem CheckComponent(std::wstring_view component) {
    // component must not be empty, for back() below. ".." is tested ahead of the trailing dot,
    // which would otherwise claim it; so are devices, and "nul." is reported as ReservedDevice.
    if (component == L"..") return NameProblem::ParentFolder;
    if (component.find(L':') != std::wstring_view::npos) return NameProblem::Colon;
    if (HasBadCharacter(component)) return NameProblem::BadCharacter;
    if (IsReservedDevice(component)) return NameProblem::ReservedDevice;
    if (component.back() == L'.' || component.back() == L' ') return NameProblem::TrailingDotOrBlank;
    if (component.size() > kMaxComponent) return NameProblem::TooLong;
    return NameProblem::None;
}

NameProblem CheckStart(std::wstring_view name) {
    // Two separators are tested before one, or a UNC path would be reported as Absolute. name[0]
    // relies on the caller having refused the empty name.
    if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) return NameProblem::UncPath;
    if (IsSeparator(name[0])) return NameProblem::Absolute;
    if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == L':') return NameProblem::DriveLetter;
    if (name.size() > kMaxName) return NameProblem::TooLong;
    return NameProblem::None;
}

CheckedName Refused(NameProblem problem) {
    CheckedName result;
    result.problem = problem;
    return result;
}

}  // namespace

CheckedName CheckEntryName(std::wstring_view name) {
    if (name.empty()) return Refused(NameProblem::Empty);
    if (const NameProblem problem = CheckStart(name); problem != NameProblem::None) return Refused(problem);

    CheckedName result;
    result.isFolder = IsSeparator(name.back());
    size_t start = 0;
    // "a/./b//c/" becomes "a\b\c" with isFolder set. The last separator leaves start at
    // name.size(), which gives one more empty component to skip before the loop ends.
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        const std::wstring_view component = name.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == L".") continue;
        if (const NameProblem problem = CheckComponent(component); problem != NameProblem::None)
            return Refused(problem);
        if (!result.relative.empty()) result.relative += L'\\';
        result.relative += component;
    }
    // Reached by names such as "." or "./", whose components were all dropped.
    if (result.relative.empty()) return Refused(NameProblem::Empty);
    return result;
}

std::wstring_view WithoutFolderPart(std::wstring_view name) {
    // The result is a view into name's own storage, and is empty when the name ends in a
    // separator.
    const size_t last = name.find_last_of(L"/\\");
    return last == std::wstring_view::npos ? name : name.substr(last + 1);
}

}  // namespace tolvane::archiver::output
