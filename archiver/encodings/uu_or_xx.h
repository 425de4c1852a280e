#pragma once
// Telling a uuencoded body from an xxencoded one by its data lines, as UUDeview does:
// both share the begin line and the layout, and differ in their alphabets (uu's is
// blank to backquote, xx's "+-0-9A-Za-z"). A full line settles it (uu's count for 45
// bytes is 'M', xx's is 'h', which is not a uu character), a line that only one alphabet
// can read settles it, and lines both can read leave it open.

#include <string_view>

namespace tolvane::archiver::encodings {

enum class LineEncoding { Unknown, Uu, Xx };

// Which of the two reads the line (without its line end) as a data line: count, length
// and characters. Unknown when both do, or neither.
LineEncoding JudgeDataLine(std::string_view line);

// Fed a body's lines in order, gives the first line's verdict that is not Unknown.
class UuOrXx {
public:
    void AddLine(std::string_view line) {
        if (verdict_ == LineEncoding::Unknown) verdict_ = JudgeDataLine(line);
    }
    LineEncoding verdict() const { return verdict_; }

private:
    LineEncoding verdict_ = LineEncoding::Unknown;
};

}  // namespace tolvane::archiver::encodings
