#pragma once
// The uuencode detector's literal model: whole lines in memory, read and rewritten exactly
// as a classic buffered text reader and the begin-line search do it. Slow and simple on
// purpose: the oracle the detector's tests and its fuzz target hold the scanner to.

#include <cstddef>
#include <string>
#include <string_view>

#include "extraction/uu_detector.h"

namespace tolvane::uu {

class ModelReader {
public:
    explicit ModelReader(std::string_view data) : data_(data) {}

    // Code 26 ends the input even when more bytes follow.
    bool Eof() const { return pos_ >= data_.size() || data_[pos_] == '\x1a'; }

    // Up to a carriage return (which goes, with a line feed right after it) or code 26.
    std::string ReadLine() {
        std::string line;
        while (pos_ < data_.size() && data_[pos_] != '\r' && data_[pos_] != '\x1a') line += data_[pos_++];
        if (pos_ < data_.size() && data_[pos_] == '\r') {
            ++pos_;
            if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
        }
        return line;
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

inline std::string NormaliseBreaks(const std::string& line, const LeadByteTable& lead) {
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        const auto c = static_cast<unsigned char>(line[i]);
        const bool hasNext = i + 1 < line.size();
        if (c == '\r' && hasNext && line[i + 1] == '\n') {
            out += "\r\n";
            i += 2;
        } else if (lead[c] && hasNext) {
            out += line.substr(i, 2);
            i += 2;
        } else if (c == '\r' || c == '\n') {
            out += "\r\n";
            ++i;
        } else {
            out += line[i];
            ++i;
        }
    }
    return out;
}

inline bool ModelIsUuencoded(std::string_view data, const LeadByteTable& lead) {
    ModelReader input(data);
    std::string pendingRest;
    for (;;) {
        if (input.Eof() && pendingRest.empty()) return false;
        std::string line;
        if (input.Eof()) {
            line = pendingRest;
            pendingRest.clear();
        } else {
            line = input.ReadLine();
        }
        line = NormaliseBreaks(line, lead);
        if (const auto pair = line.find("\r\n"); pair != std::string::npos) {
            pendingRest = line.substr(pair + 2);
            line.resize(pair);
        }
        if (line.empty()) continue;
        if (line.compare(0, 6, "begin ") != 0) continue;
        const std::string mode = line.substr(6);
        if (mode.size() < 6) continue;
        auto octal = [](char c) { return c >= '0' && c <= '7'; };
        if (octal(mode[0]) && octal(mode[1]) && octal(mode[2])) return true;
    }
}

inline LeadByteTable NoLeadBytes() { return LeadByteTable{}; }

// Shaped like Shift-JIS: 0x81-0x9F and 0xE0-0xFC start a two-byte character.
inline LeadByteTable TestLeadBytes() {
    LeadByteTable table{};
    for (unsigned b = 0x81; b <= 0x9F; ++b) table[b] = true;
    for (unsigned b = 0xE0; b <= 0xFC; ++b) table[b] = true;
    return table;
}

}  // namespace tolvane::uu
