/*
 * Turns a report into bytes and back, and words it for people to read. Serialize and Parse walk
 * the same fields in the same order: the bytes carry lengths and counts but no field names, so a
 * change to one needs the same change in the other, and a new kMagic. ReportText builds on the
 * smaller text functions, taking its lines from InputText, RecognisedBy and ProblemLines. The
 * functions share no changing state, so each call depends only on its arguments, or on the clock
 * for LocalTimeText.
 */
#include "archiver/report_window/input_report.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>

namespace tolvane::archiver::report_window {
namespace {

// Bumped whenever the layout changes: a window of another version ignores the bytes
// rather than misreading them.
constexpr char kMagic[4] = {'T', 'V', 'R', '2'};

class Writer {
public:
    // Lowest byte first, by shifting, so 32-bit and 64-bit programs write the same four bytes: 258
    // becomes 02 01 00 00.
    void Number(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    // The length counts UTF-16 units, not bytes, and no terminator is written: "ab" takes 4 + 2 *
    // 2 = 8 bytes.
    void Text(const std::wstring& text) {
        Number(static_cast<uint32_t>(text.size()));
        for (wchar_t c : text) {
            bytes_.push_back(static_cast<char>(c & 0xFF));
            bytes_.push_back(static_cast<char>((c >> 8) & 0xFF));
        }
    }
    void Raw(const char* data, size_t size) { bytes_.append(data, size); }
    std::string Take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

// Every read checks what is left before it moves at_, so at_ never passes the end and
// bytes_.size() - at_ cannot wrap round. It holds only a view: the bytes must outlive the reader.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool Number(uint32_t& value) {
        if (bytes_.size() - at_ < 4) return false;
        value = 0;
        // Each byte goes through unsigned char first; a plain char of 0xFF could be negative and
        // would set all the higher bits too.
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
        at_ += 4;
        return true;
    }
    bool Text(std::wstring& text) {
        uint32_t length = 0;
        // Halving the rest, rather than doubling length, cannot overflow a 32-bit size_t. With 7
        // bytes left, a length of 3 passes and 4 fails. The check comes before the resize, so a
        // false length allocates nothing.
        if (!Number(length) || (bytes_.size() - at_) / 2 < length) return false;
        text.resize(length);
        for (uint32_t i = 0; i < length; ++i) {
            const auto low = static_cast<unsigned char>(bytes_[at_ + 2 * i]);
            const auto high = static_cast<unsigned char>(bytes_[at_ + 2 * i + 1]);
            text[i] = static_cast<wchar_t>(low | (high << 8));
        }
        at_ += 2 * static_cast<size_t>(length);
        return true;
    }
    // A count of items that each take at least minSize bytes: never more than the rest holds.
    bool Count(uint32_t& count, size_t minSize) { return Number(count) && count <= (bytes_.size() - at_) / minSize; }
    // Looks at the start of the bytes wherever at_ is, so it has to be the first read.
    bool Magic() {
        if (bytes_.size() < sizeof kMagic || std::memcmp(bytes_.data(), kMagic, sizeof kMagic) != 0) return false;
        at_ = sizeof kMagic;
        return true;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    std::string_view bytes_;
    size_t at_ = 0;
};

// The separator depends on whether text is still empty, so empty parts at the front leave no
// separator behind: "", "a" gives "a".
std::wstring Joined(const std::vector<std::wstring>& parts, const wchar_t* separator) {
    std::wstring text;
    for (const std::wstring& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

}  // namespace

std::string Serialize(const InputReport& report) {
    Writer out;
    out.Raw(kMagic, sizeof kMagic);
    out.Text(report.time);
    out.Text(report.input);
    out.Text(report.copy);
    out.Text(report.targetFolder);
    out.Text(report.subject);
    out.Number(static_cast<uint32_t>(report.attachments.size()));
    for (const std::wstring& name : report.attachments) out.Text(name);
    out.Number(report.refused ? 1 : 0);
    out.Number(static_cast<uint32_t>(report.problems.size()));
    for (const ReportedProblem& problem : report.problems) {
        out.Number(static_cast<uint32_t>(problem.kind));
        out.Text(problem.entry);
        out.Text(problem.text);
    }
    return out.Take();
}

std::optional<InputReport> Parse(std::string_view bytes) {
    Reader in(bytes);
    InputReport report;
    uint32_t count = 0;
    uint32_t refused = 0;
    // A name takes at least the 4 bytes of its length, so with 10 bytes left a count above 2 is
    // refused before the resize.
    if (!in.Magic() || !in.Text(report.time) || !in.Text(report.input) || !in.Text(report.copy) ||
        !in.Text(report.targetFolder) ||
        !in.Text(report.subject) || !in.Count(count, 4))
        return std::nullopt;
    report.attachments.resize(count);
    for (std::wstring& name : report.attachments)
        if (!in.Text(name)) return std::nullopt;
    // A problem takes at least 12 bytes: its kind and the lengths of its two texts.
    if (!in.Number(refused) || refused > 1 || !in.Count(count, 12)) return std::nullopt;
    report.refused = refused == 1;
    report.problems.resize(count);
    for (ReportedProblem& problem : report.problems) {
        uint32_t kind = 0;
        // EntryFailed is taken as the highest kind; a kind placed after it would be refused here.
        if (!in.Number(kind) || kind > static_cast<uint32_t>(ProblemKind::EntryFailed)) return std::nullopt;
        problem.kind = static_cast<ProblemKind>(kind);
        if (!in.Text(problem.entry) || !in.Text(problem.text)) return std::nullopt;
    }
    // Bytes left over mean that the layout was not the expected one, so the report is refused as a
    // whole.
    if (!in.AtEnd()) return std::nullopt;
    return report;
}

std::wstring LocalTimeText() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    wchar_t text[32];
    std::swprintf(text, std::size(text), L"%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

std::wstring InputText(const std::wstring& input, const std::wstring& copy) {
    if (copy.empty()) return input;
    // Without a separator find_last_of gives npos, and npos + 1 is 0, so the whole of copy is
    // shown.
    return input + L" (temporary copy " + copy.substr(copy.find_last_of(L"\\/:") + 1) + L")";
}

std::wstring InputText(const InputReport& report) { return InputText(report.input, report.copy); }

std::wstring RecognisedBy(const InputReport& report) {
    std::vector<std::wstring> parts;
    if (!report.subject.empty()) parts.push_back(L"Subject: " + report.subject);
    if (!report.attachments.empty()) parts.push_back(L"attachments: " + Joined(report.attachments, L", "));
    return Joined(parts, L"; ");
}

std::vector<std::wstring> ProblemLines(const InputReport& report) {
    std::vector<std::wstring> lines;
    for (const ReportedProblem& problem : report.problems) lines.push_back(problem.Line());
    return lines;
}

std::wstring ReportText(const InputReport& report) {
    std::wstring text = report.time + L"  " + InputText(report) + L"\r\n";
    const std::wstring recognised = RecognisedBy(report);
    if (!recognised.empty()) text += L"  " + recognised + L"\r\n";
    text += L"  into " + report.targetFolder + L"\r\n";
    text += report.refused ? L"  Could not unpack it:\r\n" : L"  Problems:\r\n";
    // A problem's own line breaks are indented too: only a report's first line starts
    // at the margin, so the reports in a copied or logged text can be told apart.
    for (std::wstring line : ProblemLines(report)) {
        // The search goes on just after the line break found; the spaces put in there hold no
        // break, so each break is indented once.
        for (size_t at = line.find(L'\n'); at != std::wstring::npos; at = line.find(L'\n', at + 1))
            line.insert(at + 1, L"      ");
        text += L"    " + line + L"\r\n";
    }
    return text;
}

}  // namespace tolvane::archiver::report_window
