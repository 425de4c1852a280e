#include "archiver/mime/encoded_words.h"

#include <optional>

#include "archiver/mime/ascii.h"
#include "archiver/mime/charset.h"

namespace tolvane::archiver::mime {
namespace {

struct Word {
    std::size_t end = 0;     // past its "?="
    std::string charset;
    std::string bytes;
};

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Base64 with or without its padding; nothing for any byte outside the alphabet, padding
// before the end, or a last group of one character (which holds no byte).
std::optional<std::string> DecodeB(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    if (text.size() % 4 == 1) return std::nullopt;
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const int value = Base64Value(c);
        if (value < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

std::string DecodeQ(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            bytes += ' ';
        } else if (text[i] == '=' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// The word starting at start ("=?"); nothing when there is none. Looks no further than
// the third '?' after "=?".
std::optional<Word> WordAt(std::string_view text, std::size_t start) {
    const std::size_t charsetEnd = text.find('?', start + 2);
    if (charsetEnd == std::string_view::npos || charsetEnd == start + 2) return std::nullopt;
    const std::string_view charset = text.substr(start + 2, charsetEnd - start - 2);
    for (const char c : charset)
        if (IsBlank(c) || c == '=' || c == '\r' || c == '\n') return std::nullopt;
    if (charsetEnd + 2 >= text.size() || text[charsetEnd + 2] != '?') return std::nullopt;
    const char encoding = LowerAscii(text[charsetEnd + 1]);
    if (encoding != 'b' && encoding != 'q') return std::nullopt;
    const std::size_t textStart = charsetEnd + 3;
    const std::size_t textEnd = text.find('?', textStart);
    if (textEnd == std::string_view::npos || textEnd + 1 >= text.size() || text[textEnd + 1] != '=') return std::nullopt;
    const std::string_view encoded = text.substr(textStart, textEnd - textStart);
    Word word{textEnd + 2, LowerAscii(charset.substr(0, charset.find('*'))), {}};
    if (word.charset.empty()) return std::nullopt;
    if (encoding == 'q') {
        word.bytes = DecodeQ(encoded);
    } else if (std::optional<std::string> bytes = DecodeB(encoded)) {
        word.bytes = std::move(*bytes);
    } else {
        return std::nullopt;
    }
    return word;
}

bool AllBlank(std::string_view text) {
    for (const char c : text)
        if (!IsBlank(c) && c != '\r' && c != '\n') return false;
    return true;
}

// Decoded text built piece by piece: runs of plain text, and words whose bytes wait for
// the next word in case it is in the same charset.
class Decoded {
public:
    explicit Decoded(Defects& defects) : defects_(defects) {}

    void Plain(std::string_view text) {
        FlushWord();
        plain_.append(text);
    }

    void Encoded(Word& word) {
        FlushPlain();
        if (!pendingCharset_.empty() && pendingCharset_ != word.charset) FlushWord();
        pendingCharset_ = word.charset;
        pendingBytes_ += word.bytes;
    }

    std::wstring Finish() {
        FlushWord();
        FlushPlain();
        return std::move(text_);
    }

private:
    void FlushPlain() {
        if (plain_.empty()) return;
        text_ += ToUtf16("", plain_, defects_);
        plain_.clear();
    }

    void FlushWord() {
        if (pendingCharset_.empty()) return;
        text_ += ToUtf16(pendingCharset_, pendingBytes_, defects_);
        pendingCharset_.clear();
        pendingBytes_.clear();
    }

    Defects& defects_;
    std::wstring text_;
    std::string plain_;
    std::string pendingCharset_;
    std::string pendingBytes_;
};

}  // namespace

bool MayHoldEncodedWords(std::string_view text) { return text.find("=?") != std::string_view::npos; }

std::wstring DecodeEncodedWords(std::string_view text, Defects& defects) {
    Decoded decoded(defects);
    std::size_t at = 0;          // start of what is not yet taken
    std::size_t lastWordEnd = std::string_view::npos;
    for (std::size_t start = text.find("=?"); start != std::string_view::npos; start = text.find("=?", start)) {
        std::optional<Word> word = WordAt(text, start);
        if (!word) {
            defects.Add(Defect::MalformedEncodedWord);
            start += 2;
            continue;
        }
        const std::string_view between = text.substr(at, start - at);
        if (!(lastWordEnd == at && AllBlank(between))) decoded.Plain(between);
        decoded.Encoded(*word);
        at = lastWordEnd = start = word->end;
    }
    decoded.Plain(text.substr(at));
    return decoded.Finish();
}

}  // namespace tolvane::archiver::mime
