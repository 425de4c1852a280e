/*
 * Turns bytes into yEnc, xx, BinHex, Base64 and quoted-printable text, whole in memory and with
 * nothing kept between calls. The three codecs that pack three bytes into four characters fill a
 * short last group with zero bits and differ in how they show it: xx by the line's count, Base64
 * by '=', BinHex by leaving characters out. BinHex is built in layers whose order matters:
 * sections with their CRCs, run-length coding over all of them, six-bit characters, then lines.
 * For yEnc, dot stuffing comes last, over finished lines.
 */
#include "archiver/tests/encodings/test_encoders.h"

namespace tolvane::archiver::encodings::testing {

// Each byte is written plus 42, modulo 256, and an escaped one as '=' and 64 more. Data byte 214
// becomes 0 and is written "=@"; 19 becomes '=' and is written "=}".
std::string YencBody(const std::vector<uint8_t>& data, const YencStyle& style) {
    const std::string lineEnd = style.crlf ? "\r\n" : "\n";
    std::string out, line;
    auto endLine = [&] {
        out += line + lineEnd;
        line.clear();
    };
    for (size_t i = 0; i < data.size(); ++i) {
        const uint8_t e = static_cast<uint8_t>(data[i] + 42);
        const bool atStart = line.empty();
        // Foretells whether this byte closes its line, which has to be known before choosing to
        // escape a blank there.
        const bool atEnd = line.size() + 1 >= style.lineLength || i + 1 == data.size();
        bool escape = e == 0 || e == '\n' || e == '\r' || e == '=';
        if (!style.plainDots && atStart && e == '.') escape = true;
        if (!style.plainBlanks && (atStart || atEnd) && (e == ' ' || e == '\t')) escape = true;
        // Three values stay plain: 202 and 205, whose escapes would be a real LF or CR, and '9' at
        // a line start, whose escape "=y" would read as a keyword line.
        if (style.escapeEverything) {
            const uint8_t escaped = static_cast<uint8_t>(e + 64);
            if (escaped != '\r' && escaped != '\n' && !(atStart && escaped == 'y')) escape = true;
        }
        if (escape) {
            line += '=';
            line += static_cast<char>(e + 64);
        } else {
            line += static_cast<char>(e);
        }
        // An escape is not split, so a line can pass lineLength by one: 127 characters and an
        // escape make 129.
        if (line.size() >= style.lineLength) endLine();
    }
    if (!line.empty()) endLine();
    return style.dotStuffing ? DotStuffed(out, style.crlf) : out;
}

// Doubles a '.' that opens the text or follows an LF, so "a\r\n.b" becomes "a\r\n..b". A lone CR
// starts no line.
std::string DotStuffed(const std::string& text, bool crlf) {
    const char last = crlf ? '\n' : '\n';
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = c == last;
    }
    return out;
}

// A line opens with its byte count as a character: 45 is 'h', followed by 60 characters. Empty
// data gives no lines.
std::string XxLines(const std::vector<uint8_t>& data) {
    static const char alphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string out;
    for (size_t at = 0; at < data.size(); at += 45) {
        const size_t n = std::min<size_t>(45, data.size() - at);
        out += alphabet[n];
        for (size_t g = 0; g < n; g += 3) {
            // Four characters are written even for a short group, and the count tells the reader
            // what to drop: the single byte 0xFF gives "-zk++".
            const unsigned a = data[at + g], b = g + 1 < n ? data[at + g + 1] : 0, c = g + 2 < n ? data[at + g + 2] : 0;
            out += alphabet[a >> 2];
            out += alphabet[(a << 4 | b >> 4) & 63];
            out += alphabet[(b << 2 | c >> 6) & 63];
            out += alphabet[c & 63];
        }
        out += '\n';
    }
    return out;
}

uint16_t Crc16Xmodem(const std::vector<uint8_t>& bytes) {
    unsigned crc = 0;
    for (const uint8_t byte : bytes) {
        crc ^= unsigned{byte} << 8;
        for (int k = 0; k < 8; ++k) crc = crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1;
        // Bits above the sixteenth don't touch the 0x8000 test, so cutting them once a byte is
        // enough. The byte 0x01 alone gives 0x1021.
        crc &= 0xFFFF;
    }
    return static_cast<uint16_t>(crc);
}

namespace {

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The CRC is written for an empty section too, as two zero bytes.
void PutWithCrc(std::vector<uint8_t>& out, const std::vector<uint8_t>& section) {
    out.insert(out.end(), section.begin(), section.end());
    PutBigEndian(out, Crc16Xmodem(section), 2);
}

// 0x90 is the repeat marker: a 0x90 of the data is 0x90 0x00. With runs, a byte repeated
// three to 255 times is the byte, 0x90 and the count.
std::vector<uint8_t> RunLength(const std::vector<uint8_t>& in, bool runs) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < in.size();) {
        const uint8_t byte = in[i];
        size_t run = 1;
        while (runs && i + run < in.size() && in[i + run] == byte && run < 255) ++run;
        out.push_back(byte);
        if (byte == 0x90) out.push_back(0x00);
        // The count includes the byte already written: five 0x41 give 41 90 05, and four 0x90 give
        // 90 00 90 04. A count is one byte, so 300 equal bytes become runs of 255 and 45.
        if (run >= 3) {
            out.push_back(0x90);
            out.push_back(static_cast<uint8_t>(run));
        } else if (run == 2) {
            out.push_back(byte);
            if (byte == 0x90) out.push_back(0x00);
        }
        i += run;
    }
    return out;
}

}  // namespace

// The name's length is stored in one byte, so the name must fit that.
std::string BinHexText(const BinHexFile& file) {
    std::vector<uint8_t> header;
    header.push_back(static_cast<uint8_t>(file.name.size()));
    header.insert(header.end(), file.name.begin(), file.name.end());
    header.push_back(0);
    PutBigEndian(header, file.type, 4);
    PutBigEndian(header, file.creator, 4);
    PutBigEndian(header, file.flags, 2);
    PutBigEndian(header, static_cast<uint32_t>(file.data.size()), 4);
    PutBigEndian(header, static_cast<uint32_t>(file.resource.size()), 4);
    std::vector<uint8_t> stream;
    PutWithCrc(stream, header);
    PutWithCrc(stream, file.data);
    PutWithCrc(stream, file.resource);
    // Runs are coded after the CRCs are taken and added, so the CRCs cover the plain bytes and a
    // run may cross from one section into the next.
    stream = RunLength(stream, file.runLength);
    static const char alphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
    std::string chars = ":";
    for (size_t i = 0; i < stream.size(); i += 3) {
        const unsigned a = stream[i], b = i + 1 < stream.size() ? stream[i + 1] : 0,
                       c = i + 2 < stream.size() ? stream[i + 2] : 0;
        const size_t n = std::min<size_t>(3, stream.size() - i);
        chars += alphabet[a >> 2];
        chars += alphabet[(a << 4 | b >> 4) & 63];
        // A last group of one byte gives two characters and one of two bytes gives three, with no
        // padding before the closing ':'.
        if (n > 1) chars += alphabet[(b << 2 | c >> 6) & 63];
        if (n > 2) chars += alphabet[c & 63];
    }
    chars += ':';
    std::string out = "(This file must be converted with BinHex 4.0)\n";
    for (size_t i = 0; i < chars.size(); i += 64) out += chars.substr(i, 64) + "\n";
    return out;
}

// The byte 'M' alone gives "TQ==". lineLength need not be a multiple of 4, so a group may be split
// over two lines. Empty data gives a bare lineEnd when lineLength is 0, otherwise nothing.
std::string Base64Text(const std::vector<uint8_t>& data, size_t lineLength, const std::string& lineEnd) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string chars;
    for (size_t i = 0; i < data.size(); i += 3) {
        const size_t n = std::min<size_t>(3, data.size() - i);
        const unsigned a = data[i], b = n > 1 ? data[i + 1] : 0, c = n > 2 ? data[i + 2] : 0;
        chars += alphabet[a >> 2];
        chars += alphabet[(a << 4 | b >> 4) & 63];
        chars += n > 1 ? alphabet[(b << 2 | c >> 6) & 63] : '=';
        chars += n > 2 ? alphabet[c & 63] : '=';
    }
    if (lineLength == 0) return chars + lineEnd;
    std::string out;
    for (size_t i = 0; i < chars.size(); i += lineLength) out += chars.substr(i, lineLength) + lineEnd;
    return out;
}

std::string QuotedPrintableText(const std::vector<uint8_t>& data, const std::string& lineEnd) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out, line;
    auto put = [&](const std::string& piece) {
        // Stopping at 75 leaves the 76th place for the soft break's '='. Pieces come in whole, so
        // an escape is not cut: after 73 characters "=3D" goes to the next line.
        if (line.size() + piece.size() > 75) {
            out += line + "=" + lineEnd;
            line.clear();
        }
        line += piece;
    };
    for (size_t i = 0; i < data.size(); ++i) {
        const uint8_t c = data[i];
        // A blank before a line end or the end of the data is written as an escape, since a
        // decoder drops bare ones there. Before a soft break it may stay bare, as the '=' follows
        // it.
        const bool lineEndNext = i + 1 == data.size() || data[i + 1] == '\n';
        if (c == '\n') {
            out += line + lineEnd;
            line.clear();
        } else if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !lineEndNext)) {
            put(std::string(1, static_cast<char>(c)));
        } else {
            put(std::string{'=', hex[c >> 4], hex[c & 15]});
        }
    }
    // The last line gets no line end, or the decoded text would have one the data lacks.
    return out + line;
}

}  // namespace tolvane::archiver::encodings::testing
