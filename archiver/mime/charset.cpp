/*
 * Turns bytes in a named charset into UTF-16, and UTF-16 into UTF-8. ToUtf16 folds the name, looks
 * up its code page in a table and sends the bytes to a decoder here, to the ISO-8859 tables or to
 * the system's converter. When the name is empty or unknown, or no converter takes it, the
 * original bytes go to Unlabelled, which judges by the bytes alone. Trouble with a label or its
 * bytes is noted in the caller's Defects, and text is still returned. The functions share no
 * changing state, so they can be called in any order.
 */
#include "archiver/mime/charset.h"

#include <algorithm>
#include <array>

#include "archiver/mime/ascii.h"
#include "archiver/mime/code_pages.h"
#include "archiver/mime/iso8859_tables.h"

namespace tolvane::archiver::mime {
namespace {

// One row of the lookup table. A name has to be written as Normalised leaves it, or its row can't
// match: "shift_jis" is found through the row "shift-jis".
struct CharsetName {
    std::string_view name;  // lower case, '-' where a name may have '_' or ' '
    std::uint32_t codePage;
};

// IANA's names and aliases, and those mail programs write (Outlook's ks_c_5601-1987 for
// Korean, x-sjis, cp125x).
constexpr CharsetName kCharsets[] = {
    {"utf-8", kCodePageUtf8}, {"utf8", kCodePageUtf8}, {"x-utf-8", kCodePageUtf8},
    {"utf-7", 65000}, {"unicode-1-1-utf-7", 65000},
    {"us-ascii", kCodePageUsAscii}, {"ascii", kCodePageUsAscii}, {"ansi-x3.4-1968", kCodePageUsAscii},
    {"iso646-us", kCodePageUsAscii}, {"us", kCodePageUsAscii}, {"cp367", kCodePageUsAscii},
    {"ibm367", kCodePageUsAscii}, {"iso-ir-6", kCodePageUsAscii}, {"csascii", kCodePageUsAscii},
    {"iso-8859-1", kCodePageLatin1}, {"iso8859-1", kCodePageLatin1}, {"latin1", kCodePageLatin1},
    {"l1", kCodePageLatin1}, {"cp819", kCodePageLatin1}, {"ibm819", kCodePageLatin1},
    {"iso-ir-100", kCodePageLatin1}, {"csisolatin1", kCodePageLatin1}, {"iso-8859-1:1987", kCodePageLatin1},
    {"iso-8859-2", 28592}, {"iso8859-2", 28592}, {"latin2", 28592}, {"l2", 28592},
    {"iso-8859-3", 28593}, {"iso8859-3", 28593}, {"latin3", 28593},
    {"iso-8859-4", 28594}, {"iso8859-4", 28594}, {"latin4", 28594},
    {"iso-8859-5", 28595}, {"iso8859-5", 28595}, {"cyrillic", 28595},
    {"iso-8859-6", 28596}, {"iso8859-6", 28596}, {"arabic", 28596},
    {"iso-8859-7", 28597}, {"iso8859-7", 28597}, {"greek", 28597},
    {"iso-8859-8", 28598}, {"iso8859-8", 28598}, {"hebrew", 28598}, {"iso-8859-8-i", 38598},
    {"iso-8859-9", 28599}, {"iso8859-9", 28599}, {"latin5", 28599},
    {"iso-8859-11", 874}, {"tis-620", 874}, {"windows-874", 874}, {"cp874", 874},
    {"iso-8859-10", kCodePageIso8859_10}, {"iso8859-10", kCodePageIso8859_10}, {"latin6", kCodePageIso8859_10},
    {"iso-8859-13", 28603}, {"iso8859-13", 28603},
    {"iso-8859-14", kCodePageIso8859_14}, {"iso8859-14", kCodePageIso8859_14}, {"latin8", kCodePageIso8859_14},
    {"iso-8859-15", 28605}, {"iso8859-15", 28605}, {"latin-9", 28605}, {"latin9", 28605},
    {"iso-8859-16", kCodePageIso8859_16}, {"iso8859-16", kCodePageIso8859_16}, {"latin10", kCodePageIso8859_16},
    {"windows-1250", 1250}, {"cp1250", 1250}, {"x-cp1250", 1250},
    {"windows-1251", 1251}, {"cp1251", 1251}, {"x-cp1251", 1251},
    {"windows-1252", kCodePageWindows1252}, {"cp1252", kCodePageWindows1252}, {"x-cp1252", kCodePageWindows1252},
    {"windows-1253", 1253}, {"cp1253", 1253},
    {"windows-1254", 1254}, {"cp1254", 1254},
    {"windows-1255", 1255}, {"cp1255", 1255},
    {"windows-1256", 1256}, {"cp1256", 1256},
    {"windows-1257", 1257}, {"cp1257", 1257},
    {"windows-1258", 1258}, {"cp1258", 1258},
    {"koi8-r", 20866}, {"cskoi8r", 20866}, {"koi8-u", 21866},
    {"ibm866", 866}, {"cp866", 866}, {"ibm437", 437}, {"cp437", 437}, {"ibm850", 850}, {"cp850", 850},
    {"macintosh", 10000}, {"mac", 10000}, {"x-mac-roman", 10000},
    {"shift-jis", kCodePageShiftJis}, {"sjis", kCodePageShiftJis}, {"x-sjis", kCodePageShiftJis},
    {"ms-kanji", kCodePageShiftJis}, {"csshiftjis", kCodePageShiftJis}, {"windows-31j", kCodePageShiftJis},
    {"cp932", kCodePageShiftJis},
    {"euc-jp", 20932}, {"x-euc-jp", 20932}, {"cseucpkdfmtjapanese", 20932},
    {"iso-2022-jp", kCodePageIso2022Jp}, {"csiso2022jp", kCodePageIso2022Jp},
    {"gb2312", kCodePageGbk}, {"gb-2312-80", kCodePageGbk}, {"euc-cn", kCodePageGbk}, {"x-euc-cn", kCodePageGbk},
    {"csgb2312", kCodePageGbk}, {"gbk", kCodePageGbk}, {"x-gbk", kCodePageGbk}, {"cp936", kCodePageGbk},
    {"ms936", kCodePageGbk}, {"windows-936", kCodePageGbk},
    {"gb18030", kCodePageGb18030},
    {"big5", 950}, {"big5-hkscs", 950}, {"cn-big5", 950}, {"x-x-big5", 950}, {"csbig5", 950}, {"cp950", 950},
    {"euc-kr", 949}, {"ks-c-5601-1987", 949}, {"ks-c-5601", 949}, {"ksc5601", 949}, {"korean", 949},
    {"cseuckr", 949}, {"cp949", 949}, {"uhc", 949}, {"windows-949", 949},
    {"iso-2022-kr", 50225},
};

// "UTF_8*en " to "utf-8".
std::string Normalised(std::string_view charset) {
    // The language tag is cut before the blanks are trimmed, so blanks in front of the '*' go too.
    // With no '*', find gives npos and substr keeps the whole name.
    charset = TrimBlanks(charset.substr(0, charset.find('*')));
    std::string name = LowerAscii(charset);
    std::replace(name.begin(), name.end(), '_', '-');
    std::replace(name.begin(), name.end(), ' ', '-');
    return name;
}

// The cast matters where char is signed: a byte such as 0xE9 would be negative there and pass as
// less than 0x80. Empty input counts as ASCII.
bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Each byte becomes the code unit of the same value, which is right for ASCII and for ISO-8859-1,
// whose 256 values are Unicode's first 256. Without the unsigned step a signed 0xE9 would widen to
// 0xFFE9 in a 16-bit wchar_t.
std::wstring Widened(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    for (const char c : bytes) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return text;
}

// Points past 0xFFFF are split into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose top
// bits (0x3D) give 0xD83D and low ten bits (0x200) give 0xDE00.
void AppendCodePoint(std::wstring& text, std::uint32_t point) {
    if (point < 0x10000) {
        text += static_cast<wchar_t>(point);
    } else {
        point -= 0x10000;
        text += static_cast<wchar_t>(0xD800 + (point >> 10));
        text += static_cast<wchar_t>(0xDC00 + (point & 0x3FF));
    }
}

// The length of the valid UTF-8 sequence at the start of bytes, or of its longest valid
// prefix (at least 1) with valid false.
std::size_t Utf8Sequence(std::string_view bytes, std::uint32_t& point, bool& valid) {
    // bytes must not be empty, since the lead byte is read unchecked; the callers loop only while
    // bytes are left.
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    valid = true;
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    // The lead byte sets the length and the second byte's range. The narrowed ranges refuse
    // overlong forms (0xE0 0x80, 0xF0 0x80), and leads 0xC0 and 0xC1, overlong by nature, end in
    // the last branch with stray continuation bytes and 0xF5 up.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        valid = false;
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        // Past the end, c is a 0 that fits no range, so a sequence cut short fails like one with a
        // wrong byte.
        const unsigned char c = i < bytes.size() ? at(i) : 0;
        const bool fits = i == 1 ? c >= low && c <= high : c >= 0x80 && c <= 0xBF;
        if (i >= bytes.size() || !fits) {
            valid = false;
            // The offending byte isn't counted, so the caller reads it again as a possible lead:
            // 0xE2 0x82 0x41 gives 2 here, and the 'A' survives. point is half built at this time
            // and must not be used.
            return i;
        }
        point = (point << 6) | (c & 0x3F);
    }
    return length;
}

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        std::uint32_t point = 0;
        bool valid = true;
        at += Utf8Sequence(bytes.substr(at), point, valid);
        if (!valid) return false;
    }
    return true;
}

// The order of the tests decides the result. UTF-8 is tried before the system's code page because
// a single-byte code page takes almost any bytes, while text written in one is seldom valid UTF-8.
// For example, 0x63 0x61 0x66 0xE9 fails as UTF-8, as 0xE9 needs two more bytes, and goes to the
// system's code page.
std::wstring Unlabelled(std::string_view bytes) {
    if (IsAscii(bytes)) return Widened(bytes);
    // Stays empty: the bytes have just passed the same sequence check that Utf8ToUtf16 makes.
    Defects ignored;
    if (IsValidUtf8(bytes)) return Utf8ToUtf16(bytes, ignored);
    return SystemDefaultToUtf16(bytes);
}

// windows-1252's 0x80-0x9F; the five bytes it leaves undefined map to the C1 controls of
// the same value, as Windows' own table has them.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// An exact search of the table with the folded name: "KS_C_5601-1987" becomes "ks-c-5601-1987" and
// gives 949. If a name were listed twice, the earlier row would win.
std::optional<std::uint32_t> CodePageOf(std::string_view charset) {
    const std::string name = Normalised(charset);
    for (const CharsetName& known : kCharsets)
        if (known.name == name) return known.codePage;
    return std::nullopt;
}

std::wstring Utf8ToUtf16(std::string_view bytes, Defects& defects) {
    std::wstring text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        std::uint32_t point = 0;
        bool valid = true;
        // Utf8Sequence gives at least 1 even for bad input, which is what keeps this loop moving.
        at += Utf8Sequence(bytes.substr(at), point, valid);
        if (!valid) {
            defects.Add(Defect::BytesNotConverted);
            point = 0xFFFD;
        }
        AppendCodePoint(text, point);
    }
    return text;
}

std::wstring Windows1252ToUtf16(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Only 0x80-0x9F differs from ISO-8859-1, so only that range goes through the table: 0x80
        // becomes 0x20AC, the euro sign, and 0xE9 stays 0xE9.
        text += static_cast<wchar_t>(byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte);
    }
    return text;
}

std::string Iso2022JpToShiftJis(std::string_view bytes, bool& lossy) {
    // Escapes switch how the 7-bit bytes after them are read, and the mode holds until the next
    // known escape; text starts in ASCII.
    enum class Mode { Ascii, Kanji, Katakana } mode = Mode::Ascii;
    const auto IsJisByte = [](unsigned char c) { return c >= 0x21 && c <= 0x7E; };
    std::string out;
    // Enough for all cases, since no branch writes more bytes than it reads.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1B) {
            // An ESC at the very end gives an empty escape and is marked lossy. An escape not
            // listed is dropped with the two bytes after it, and the mode stays as it was.
            const std::string_view escape = bytes.substr(i + 1, 2);
            if (escape == "(B" || escape == "(J")
                mode = Mode::Ascii;
            else if (escape == "$B" || escape == "$@")
                mode = Mode::Kanji;
            else if (escape == "(I")
                mode = Mode::Katakana;
            else
                lossy = true;
            i += escape.size();
            continue;
        }
        if (c >= 0x80) {
            lossy = true;
            out += '?';
        } else if (mode == Mode::Kanji && IsJisByte(c)) {
            // A missing second byte reads as 0, which is no JIS byte. When the pair is broken,
            // only the first byte is replaced; the second is read afresh, so an ESC there still
            // switches the mode.
            const unsigned char second = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
            if (!IsJisByte(second)) {
                lossy = true;
                out += '?';
                continue;
            }
            ++i;
            // JIS X 0208 row and cell to Shift_JIS's two bytes.
            unsigned first = ((c - 0x21u) >> 1) + 0x81u;
            // Jumps over 0xA0-0xDF, where Shift_JIS keeps its single-byte katakana: row byte 0x5F
            // gives 0xA0, moved to 0xE0.
            if (first > 0x9F) first += 0x40;
            // Two JIS rows share one lead byte: the odd row takes the lower trail bytes, the even
            // row those from 0x9F. So 0x25 0x22 becomes 0x83 0x41, and 0x24 0x22 becomes 0x82
            // 0xA0.
            unsigned last = (c & 1) ? second + 0x1Fu : second + 0x7Eu;
            // Shift_JIS never uses 0x7F as a trail byte, so values from there up move by one: 0x60
            // gives 0x7F, then 0x80.
            if ((c & 1) && last >= 0x7F) ++last;
            out += static_cast<char>(first);
            out += static_cast<char>(last);
        } else if (mode == Mode::Katakana && c >= 0x21 && c <= 0x5F) {
            // Seven-bit katakana 0x21-0x5F lies at 0xA1-0xDF in Shift_JIS.
            out += static_cast<char>(c + 0x80);
        } else {
            // ASCII comes here, and so do blanks and controls met in the other modes, which pass
            // unchanged.
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::wstring ToUtf16(std::string_view charset, std::string_view bytes, Defects& defects) {
    // A label of "*en" alone isn't blank, so it goes on to the lookup, folds to an empty name and
    // is noted as UnknownCharset.
    if (TrimBlanks(charset).empty()) return Unlabelled(bytes);
    const std::optional<std::uint32_t> codePage = CodePageOf(charset);
    if (!codePage) {
        defects.Add(Defect::UnknownCharset);
        return Unlabelled(bytes);
    }
    switch (*codePage) {
    case kCodePageUtf8: return Utf8ToUtf16(bytes, defects);
    case kCodePageLatin1: return Widened(bytes);
    case kCodePageWindows1252: return Windows1252ToUtf16(bytes);
    case kCodePageUsAscii:
        // Mislabelled bytes are noted but still read by the rule for unlabelled text, so an 8-bit
        // name under us-ascii isn't lost.
        if (IsAscii(bytes)) return Widened(bytes);
        defects.Add(Defect::BytesNotConverted);
        return Unlabelled(bytes);
    default: break;
    }
    if (std::optional<std::wstring> own = Iso8859ToUtf16(*codePage, bytes)) return *own;
    // Shared by the steps below: a loss in the step to Shift_JIS or in the system's conversion
    // leads to a single note at the end.
    bool lossy = false;
    std::optional<std::wstring> text;
    if (*codePage == kCodePageIso2022Jp) {
        const std::string shiftJis = Iso2022JpToShiftJis(bytes, lossy);
        // Text that is plain ASCII once its escapes are gone needs no system code page, so it
        // converts even where 932 is absent.
        text = IsAscii(shiftJis) ? Widened(shiftJis) : SystemCodePageToUtf16(kCodePageShiftJis, shiftJis, lossy);
    } else {
        text = SystemCodePageToUtf16(*codePage, bytes, lossy);
        // Wine has no GB18030 table; its one- and two-byte sequences are GBK's, which is
        // what nearly all of it is. A four-byte sequence then comes out replaced.
        if (!text && *codePage == kCodePageGb18030) text = SystemCodePageToUtf16(kCodePageGbk, bytes, lossy);
    }
    if (!text) {
        defects.Add(Defect::CharsetNotInstalled);
        return Unlabelled(bytes);
    }
    if (lossy) defects.Add(Defect::BytesNotConverted);
    return *text;
}

std::string Utf16ToUtf8(std::wstring_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Masked because wchar_t may be wider than 16 bits, while each element holds one UTF-16
        // unit.
        std::uint32_t point = static_cast<std::uint32_t>(text[i]) & 0xFFFF;
        // A high surrogate counts only with a low one right after it: 0xD83D 0xDE00 gives 0x10000
        // + 0xF400 + 0x200 = 0x1F600, and the extra ++i skips the second half. Any other surrogate
        // falls to the next branch.
        if (point >= 0xD800 && point < 0xDC00 && i + 1 < text.size() && (text[i + 1] & 0xFC00) == 0xDC00) {
            point = 0x10000 + ((point - 0xD800) << 10) + ((static_cast<std::uint32_t>(text[i + 1]) & 0xFFFF) - 0xDC00);
            ++i;
        } else if (point >= 0xD800 && point < 0xE000) {
            point = 0xFFFD;
        }
        if (point < 0x80) {
            bytes += static_cast<char>(point);
        } else if (point < 0x800) {
            bytes += static_cast<char>(0xC0 | (point >> 6));
            bytes += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            // Six bits go in each trailing byte and the rest in the lead: 0x20AC becomes 0xE2 0x82
            // 0xAC.
            bytes += static_cast<char>(0xE0 | (point >> 12));
            bytes += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (point >> 18));
            bytes += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return bytes;
}

}  // namespace tolvane::archiver::mime
