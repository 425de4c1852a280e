/*
 * Splits a header field into its leading token and raw parameters in one forward pass.
 * ParseStructured owns the loop: LeadingToken reads the front, then NextParameter reads one
 * parameter per call, both moving the same Scanner. The Scanner's position is the only parsing
 * state, so each helper depends on where the one before it stopped. Malformed text is noted in the
 * caller's Defects rather than reported as a failure.
 */
#include "archiver/mime/structured.h"

#include "archiver/mime/ascii.h"

namespace tolvane::archiver::mime {
namespace {

// Walks a field value once; every step moves forward.
class Scanner {
public:
    Scanner(std::string_view text, Defects& defects) : text_(text), defects_(defects) {}

    bool AtEnd() const { return at_ >= text_.size(); }
    // No bounds check here or in Skip: callers test AtEnd first.
    char Peek() const { return text_[at_]; }
    void Skip() { ++at_; }

    // Blanks and comments.
    void SkipSpace() {
        while (!AtEnd()) {
            if (IsBlank(Peek()) || Peek() == '\r' || Peek() == '\n')
                Skip();
            else if (Peek() == '(')
                SkipComment();
            else
                return;
        }
    }

    // At '(': past its matching ')', nested ones and escaped bytes included.
    void SkipComment() {
        // The opening '(' is read by the loop itself, so depth goes 1, 2, 1, 0 over "(a(b)c)".
        // Started anywhere but at '(', a ')' would wrap the unsigned depth.
        std::size_t depth = 0;
        while (!AtEnd()) {
            const char c = Peek();
            Skip();
            if (c == '\\') {
                if (!AtEnd()) Skip();
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                return;
            }
        }
        defects_.Add(Defect::UnclosedComment);
    }

    // Bytes up to a blank, a comment, a quote or one of stops.
    std::string Word(std::string_view stops) {
        const std::size_t start = at_;
        while (!AtEnd() && !IsBlank(Peek()) && Peek() != '(' && Peek() != '"' && stops.find(Peek()) == std::string_view::npos)
            Skip();
        return std::string(text_.substr(start, at_ - start));
    }

    // At '"': the string's bytes, "\"" and "\\" undone.
    std::string Quoted() {
        Skip();
        std::string bytes;
        while (!AtEnd()) {
            const char c = Peek();
            Skip();
            if (c == '"') return bytes;
            if (c == '\\' && !AtEnd() && (Peek() == '"' || Peek() == '\\')) {
                bytes += Peek();
                Skip();
            } else {
                bytes += c;
            }
        }
        defects_.Add(Defect::UnclosedQuote);
        return bytes;
    }

    // An unquoted value: up to ';', blanks inside kept, trailing ones dropped.
    std::string Unquoted() {
        std::string bytes;
        while (!AtEnd() && Peek() != ';') {
            // For "us-ascii (Plain)" bytes is "us-ascii " at the '(', so the comment goes and the
            // loop below trims the blank; for "pic(1).jpg" it ends in 'c' and the '(' is kept.
            if (Peek() == '(' && (bytes.empty() || IsBlank(bytes.back()))) {
                SkipComment();
                continue;
            }
            bytes += Peek();
            Skip();
        }
        while (!bytes.empty() && IsBlank(bytes.back())) bytes.pop_back();
        return bytes;
    }

    // Past anything up to the next ';' outside quotes.
    void SkipToSemicolon() {
        while (!AtEnd() && Peek() != ';') {
            // Quoted and SkipComment are called for their movement alone, so a ';' inside quotes
            // or a comment does not end the skip; they can still add their own defects.
            if (Peek() == '"')
                Quoted();
            else if (Peek() == '(')
                SkipComment();
            else
                Skip();
        }
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    Defects& defects_;
};

// "type/subtype", with blanks or comments around the slash taken as well.
std::string LeadingToken(Scanner& scan) {
    scan.SkipSpace();
    std::string token = scan.Word(";=/");
    scan.SkipSpace();
    if (!scan.AtEnd() && scan.Peek() == '/') {
        scan.Skip();
        scan.SkipSpace();
        token += '/';
        token += scan.Word(";=/");
        scan.SkipSpace();
    }
    return LowerAscii(token);
}

// One parameter from the scanner's place (after its ';'). False when there is none there.
bool NextParameter(Scanner& scan, Defects& defects, RawParameter& parameter) {
    scan.SkipSpace();
    if (scan.AtEnd() || scan.Peek() == ';') return false;
    const std::string name = scan.Word(";=");
    scan.SkipSpace();
    // Blanks and comments are gone by now, so an empty name means a '"' or '=' stands here.
    // Skipping to the ';' moves at least one byte, which keeps the caller's loop from spinning.
    if (name.empty()) {
        defects.Add(Defect::JunkInField);
        scan.SkipToSemicolon();
        return false;
    }
    parameter = RawParameter{LowerAscii(name), std::string(), true, false};
    if (scan.AtEnd() || scan.Peek() != '=') {
        parameter.hasValue = false;
        defects.Add(Defect::ParameterWithoutValue);
        // For "a b=c; d=e", a is returned without a value and "b=c" is dropped as junk.
        if (!scan.AtEnd() && scan.Peek() != ';') {
            defects.Add(Defect::JunkInField);
            scan.SkipToSemicolon();
        }
        return true;
    }
    scan.Skip();
    scan.SkipSpace();
    if (!scan.AtEnd() && scan.Peek() == '"') {
        parameter.quoted = true;
        parameter.value = scan.Quoted();
        scan.SkipSpace();
        if (!scan.AtEnd() && scan.Peek() != ';') {
            defects.Add(Defect::JunkInField);
            scan.SkipToSemicolon();
        }
    } else {
        // An empty result, as in "name=;", still leaves hasValue true, unlike a bare "name".
        parameter.value = scan.Unquoted();
    }
    return true;
}

}  // namespace

StructuredValue ParseStructured(std::string_view value, Defects& defects) {
    Scanner scan(value, defects);
    StructuredValue parsed;
    parsed.token = LeadingToken(scan);
    if (!scan.AtEnd() && scan.Peek() != ';') defects.Add(Defect::JunkInField);
    while (!scan.AtEnd()) {
        if (scan.Peek() == ';') {
            scan.Skip();
            continue;
        }
        RawParameter parameter;
        // False leaves the scanner at a ';' or the end, and the loop's next turn handles both.
        if (!NextParameter(scan, defects, parameter)) continue;
        // Checked once a parameter has been read, so trailing semicolons after the 128th raise no
        // defect; a 129th does, and the rest of the field goes unread.
        if (parsed.parameters.size() >= kMaxParameters) {
            defects.Add(Defect::TooManyParameters);
            break;
        }
        parsed.parameters.push_back(std::move(parameter));
    }
    return parsed;
}

}  // namespace tolvane::archiver::mime
