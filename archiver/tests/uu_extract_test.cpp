// Uuencoded news messages made in the test with every encoder habit: line ends, blank or
// backquote for zero, padding kept or dropped, trailing blanks stripped in transit. The
// oracle is the data encoded; sharutils' own output is checked in the program tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "archiver/tests/failure_kind.h"
#include "archiver/tests/sandbox.h"

namespace tolvane::archiver {
namespace {

using testing::Sandbox;
using testing::Tree;
using tolvane::testing::Utf8;
using tolvane::testing::Wide;

// The defaults are line feeds, a backquote for zero, padding kept and nothing stripped; tests that
// are not about style use them as they are.
struct UuStyle {
    std::string lineEnd = "\n";
    char zero = '`';
    bool padded = true;              // full groups of four characters on the last line
    bool trailingBlanksStripped = false;
};

// Takes a value from 0 to 63. The values 1 to 63 become '!' to '_', and only 0 depends on the
// style; the count 45 of a whole line becomes 'M' (32 + 45 = 77).
char Encode(unsigned bits, const UuStyle& style) { return bits == 0 ? style.zero : static_cast<char>(32 + bits); }

// Builds one block: the begin line, a line for each 45 bytes, a line with count zero and the end
// line. A line is its count character and then four characters of six bits for every three bytes.
// The data "1" (0x31) gives '!' for the count, then 12, 16, 0 and 0, so "!,0``" with padding and
// "!,0" without.
std::string UuEncode(std::string_view data, const std::string& name, const UuStyle& style) {
    std::string out = "begin 644 " + name + style.lineEnd;
    for (size_t at = 0; at < data.size(); at += 45) {
        const size_t count = std::min<size_t>(45, data.size() - at);
        std::string line(1, Encode(static_cast<unsigned>(count), style));
        std::string chars;
        for (size_t i = 0; i < count; i += 3) {
            // Bytes missing from the last group stay zero; the count character tells the decoder
            // how many of the three are real.
            unsigned char b[3] = {0, 0, 0};
            for (size_t k = 0; k < 3 && i + k < count; ++k) b[k] = static_cast<unsigned char>(data[at + i + k]);
            chars += Encode(b[0] >> 2, style);
            chars += Encode(((b[0] & 3) << 4) | (b[1] >> 4), style);
            chars += Encode(((b[1] & 15) << 2) | (b[2] >> 6), style);
            chars += Encode(b[2] & 63, style);
        }
        // Rounds count * 8 / 6 up, which keeps just the characters that carry data bits: 2 for one
        // byte, 3 for two, 60 for 45.
        if (!style.padded) chars.resize((count * 4 + 2) / 3);
        line += chars;
        // With a blank for zero this takes away characters that stand for data, which the decoder
        // has to put back as zeros. With a backquote it changes nothing, as no other value is
        // encoded as a blank. The count is at least 1 here, so the line keeps its count character.
        if (style.trailingBlanksStripped)
            while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + style.lineEnd;
    }
    std::string last(1, style.zero);
    // A closing line that is a lone blank loses it in transit too, so an empty line comes before
    // "end".
    if (style.trailingBlanksStripped && style.zero == ' ') last.clear();
    return out + last + style.lineEnd + "end" + style.lineEnd;
}

std::string Lines(std::initializer_list<const char*> lines, const std::string& lineEnd) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + lineEnd;
    return text;
}

// The same seed gives the same bytes on each run, since the standard fixes the sequence of
// mt19937; the cast keeps the low eight bits of each number.
std::string Random(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

struct Attachment {
    std::string name;
    std::string data;
};

std::vector<Attachment> Attachments() {
    std::string allBytes;
    for (int round = 0; round < 7; ++round)
        for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
    allBytes += "xy";  // neither a multiple of 3 nor of 45
    // With a blank for zero and trailing blanks stripped, a line of 45 zero bytes shrinks to its
    // count character 'M' alone. The letters among the zeros show whether the zeros put back are
    // of the right number.
    const std::string zeros = std::string(1000, '\0') + "x" + std::string(2000, '\0') + "yz";
    // The sizes also vary the last group: 100001 bytes leave two in it (3 * 33333 + 2), and "1" is
    // a block of a single byte.
    return {{"picture.jpg", Random(100001, 3)}, {"all-bytes.bin", allBytes}, {"zeros.dat", zeros}, {"one.txt", "1"}};
}

// A news message: headers, text, the attachments among text and a MIME part, a signature.
std::string NewsMessage(const std::vector<Attachment>& attachments, const UuStyle& style) {
    const std::string& nl = style.lineEnd;
    std::string message = Lines({"Path: news.example.net!not-for-mail", "From: poster@example.net",
                                 "Newsgroups: alt.binaries.test", "Subject: attachments (1/1)", "",
                                 "Some text before the first file.", ""},
                                nl);
    for (size_t i = 0; i < attachments.size(); ++i) {
        // Only the second attachment has a MIME part header before it, so blocks follow both plain
        // text and part headers.
        if (i == 1) message += Lines({"--part", "Content-Type: text/plain", ""}, nl);
        message += UuEncode(attachments[i].data, attachments[i].name, style);
        // The words begin and end stand inside the line here, where they must neither open nor
        // close a block.
        message += Lines({"", "Text between the files: MIME, begin, end and all.", ""}, nl);
    }
    return message + Lines({"--part--", "", "-- ", "Poster"}, nl);
}

// The tree expected in the working folder. The names are its keys, so the attachments need
// different ones: of two alike only the later would remain.
Tree TreeOf(const std::vector<Attachment>& attachments) {
    Tree tree;
    for (const Attachment& attachment : attachments) tree[Wide(attachment.name)] = attachment.data;
    return tree;
}

TEST(UuExtractTest, EveryBlockOfAMessageIsDecodedInEveryEncoderStyle) {
    const std::vector<Attachment> attachments = Attachments();
    for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
        for (const char zero : {'`', ' '}) {
            for (const bool padded : {true, false}) {
                for (const bool stripped : {false, true}) {
                    const UuStyle style{lineEnd, zero, padded, stripped};
                    SCOPED_TRACE(::testing::Message()
                                 << "line end "
                                 << (lineEnd[0] == '\n' ? "LF"
                                     : lineEnd[1]       ? "CRLF"
                                                        : "CR")
                                 << ", zero '" << zero << "', padded " << padded << ", stripped " << stripped);
                    Sandbox sandbox;
                    const Report report = sandbox.Extract(NewsMessage(attachments, style));
                    EXPECT_TRUE(report.Clean()) << testing::ProblemsText(report);
                    EXPECT_EQ(report.extracted, attachments.size());
                    EXPECT_EQ(sandbox.Inside(), TreeOf(attachments));
                }
            }
        }
    }
}

// Files of several megabytes: lines and line ends (a CR LF too) straddle the reader's
// blocks, and lines shortened in transit fall among whole ones everywhere.
TEST(UuExtractTest, LargeFilesDecodeWholeAcrossReadBlocks) {
    const std::vector<Attachment> attachments = {{"large.bin", Random((3 << 20) / 2 + 7, 5)}, {"after.txt", "after"}};
    for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
        for (const bool stripped : {false, true}) {
            for (const size_t shift : {0, 1}) {
                const UuStyle style{lineEnd, stripped ? ' ' : '`', true, stripped};
                SCOPED_TRACE(::testing::Message() << "line end "
                                                  << (lineEnd[0] == '\n' ? "LF"
                                                      : lineEnd[1]       ? "CRLF"
                                                                         : "CR")
                                                  << ", stripped " << stripped << ", shift " << shift);
                Sandbox sandbox;
                const Report report = sandbox.Extract(std::string(shift, 'x') + NewsMessage(attachments, style));
                EXPECT_TRUE(report.Clean()) << testing::ProblemsText(report);
                EXPECT_EQ(sandbox.Inside(), TreeOf(attachments));
            }
        }
    }
}

// A block cut short leaves no file (and never replaces an existing one); the blocks
// around it still come out.
TEST(UuExtractTest, BlocksCutShortAreReportedAndLeaveNothing) {
    const UuStyle style;
    const std::string data = Random(5000, 4);
    const std::string whole = UuEncode(data, "victim.bin", style);
    const std::string noEnd = whole.substr(0, whole.find("\n`\nend"));  // every data line, no end
    const std::string good = UuEncode("fine", "good.txt", style);
    struct CutCase {
        const char* label;
        std::string message;
        bool goodExtracted;
    };
    const CutCase cases[] = {
        {"no end line, then a signature", good + noEnd + "\n\n-- \nPoster\n", true},
        {"cut at the end of the file", good + noEnd, true},
        {"cut inside a line", good + whole.substr(0, whole.size() / 2), true},
        {"next message's headers follow", noEnd + "\nFrom: someone\nSubject: part 2\n\n" + good, true},
        {"next block begins at once", noEnd + "\n" + good, true},
        {"a signature that looks like data", good + noEnd.substr(0, noEnd.rfind('\n')) + "\n-- \n", true},
        {"only the begin line", "begin 644 victim.bin\n", false},
    };
    for (const CutCase& row : cases) {
        SCOPED_TRACE(row.label);
        Sandbox sandbox;
        tolvane::testing::WriteBytes(sandbox.out() + L"\\victim.bin", "precious");
        const Tree outside = sandbox.Outside();
        const Report report = sandbox.Extract(row.message, true);
        Tree expected{{L"victim.bin", "precious"}};
        if (row.goodExtracted) expected[L"good.txt"] = "fine";
        EXPECT_EQ(sandbox.Inside(), expected);
        EXPECT_EQ(sandbox.Outside(), outside);
        EXPECT_FALSE(report.inputRefused);
        ASSERT_EQ(report.problems.size(), 1u) << testing::ProblemsText(report);
        EXPECT_EQ(report.problems[0].entry, L"victim.bin");
        EXPECT_EQ(report.problems[0].failure.kind, FailureKind::UuCutShort);
    }
}

// A data line of the right length with one character that uuencoding never uses, at
// every place of the line: the line is not data, so the block is cut short before it.
TEST(UuExtractTest, ACharacterOutsideTheAlphabetStopsTheBlock) {
    const std::string whole = UuEncode(Random(450, 6), "victim.bin", UuStyle());
    const size_t lineStart = whole.find('\n', whole.find('\n') + 1) + 1;  // the second data line
    for (const char bad : {'\x1F', '\t', 'a', '\x7F', '\x80', '\xE1', '\xFF'}) {
        // The first sixteen characters and the last twelve: every byte place of the
        // sixteen- and eight-character steps, and the line's tail.
        for (size_t at = 1; at <= 60; at = at == 16 ? 49 : at + 1) {
            SCOPED_TRACE(::testing::Message()
                         << "character " << static_cast<int>(static_cast<unsigned char>(bad)) << " at " << at);
            std::string message = whole;
            message[lineStart + at] = bad;
            Sandbox sandbox;
            const Report report = sandbox.Extract(message);
            EXPECT_EQ(sandbox.Inside(), Tree{});
            ASSERT_EQ(report.problems.size(), 1u) << testing::ProblemsText(report);
            const Failure& failure = report.problems[0].failure;
            EXPECT_EQ(report.problems[0].entry, L"victim.bin");
            EXPECT_EQ(failure.kind, FailureKind::UuBadLine);
            EXPECT_EQ(failure.number, 3u);
            // The line's start, cut with an ellipsis.
            EXPECT_TRUE(failure.name.starts_with(L"M") && failure.name.ends_with(L"...")) << Utf8(failure.name);
        }
    }
}

// xxencoding: the same layout as uuencoding over another alphabet, whose count characters
// uuencoding never uses. Under a begin line, its first line is the one to report.
std::string XxEncode(std::string_view data, const std::string& name) {
    // A value is its index here, so '+' is 0 and closes the block, and the 45 of a whole line is
    // 'h', which lies above the backquote and so outside uuencoding's characters.
    static constexpr char kAlphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string out = "begin 644 " + name + "\n";
    for (size_t at = 0; at < data.size(); at += 45) {
        const size_t count = std::min<size_t>(45, data.size() - at);
        out += kAlphabet[count];
        for (size_t i = 0; i < count; i += 3) {
            unsigned char b[3] = {0, 0, 0};
            for (size_t k = 0; k < 3 && i + k < count; ++k) b[k] = static_cast<unsigned char>(data[at + i + k]);
            out += kAlphabet[b[0] >> 2];
            out += kAlphabet[((b[0] & 3) << 4) | (b[1] >> 4)];
            out += kAlphabet[((b[1] & 15) << 2) | (b[2] >> 6)];
            out += kAlphabet[b[2] & 63];
        }
        out += "\n";
    }
    return out + "+\nend\n";
}

// xxencoding shares uuencoding's begin line and layout: its blocks are told by their
// characters and decoded too.
TEST(UuExtractTest, AnXxencodedBlockIsDecodedBesideAUuencodedOne) {
    const std::string text = "The quick brown fox jumps over the lazy dog and on and on.";
    const std::string message =
        "Subject: two files\n\n" + UuEncode("fine", "good.txt", UuStyle()) + "\n" + XxEncode(text, "xx.txt");
    Sandbox sandbox;
    const Report report = sandbox.Extract(message);
    EXPECT_TRUE(report.Clean()) << testing::ProblemsText(report);
    EXPECT_EQ(sandbox.Inside(), (Tree{{L"good.txt", "fine"}, {L"xx.txt", text}}));
}

TEST(UuExtractTest, DataThatIsNeitherUuNorXxNamesTheLineThatCannotBeDecoded) {
    // base64 lines under a begin line: neither alphabet's count fits them.
    const std::string bad = "begin 644 b64.txt\nVGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVy\nIHRoZSBsYXp5IGRvZw==\nend\n";
    const std::string firstDataLine = "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVy";
    const std::string message = "Subject: two files\n\n" + UuEncode("fine", "good.txt", UuStyle()) + "\n" + bad;
    const size_t lineNumber = std::count(message.begin(), message.begin() + message.find("begin 644 b64"), '\n') + 2;
    Sandbox sandbox;
    const Report report = sandbox.Extract(message);
    EXPECT_EQ(sandbox.Inside(), (Tree{{L"good.txt", "fine"}}));
    ASSERT_EQ(report.problems.size(), 1u) << testing::ProblemsText(report);
    EXPECT_EQ(report.problems[0].entry, L"b64.txt");
    EXPECT_EQ(report.problems[0].failure,
              (Failure{.kind = FailureKind::UuBadLine, .name = Wide(firstDataLine), .number = lineNumber}));
}

TEST(UuExtractTest, BeginLineNamesLoseTheirFolderAndPassTheNameRule) {
    struct NameCase {
        std::string name;
        const wchar_t* expected;  // nullptr: refused
    };
    const NameCase cases[] = {
        {"../../escaped.txt", L"escaped.txt"},
        {"..\\..\\escaped.txt", L"escaped.txt"},
        {"C:\\Windows\\escaped.txt", L"escaped.txt"},
        {"/etc/escaped.txt", L"escaped.txt"},
        {"\\\\server\\share\\escaped.txt", L"escaped.txt"},
        {"name with blanks.txt   ", L"name with blanks.txt"},  // trailing blanks belong to the line
        {"caf\xC3\xA9.txt", L"caf\u00e9.txt"},                 // UTF-8
        {"C:escaped.txt", nullptr},
        {"stream.txt:hidden", nullptr},
        {"CON", nullptr},
        {"nul.txt", nullptr},
        {"folder/", nullptr},
        {"..", nullptr},
        {"trailing.", nullptr},
        {"what?.txt", nullptr},
    };
    for (const NameCase& row : cases) {
        SCOPED_TRACE(row.name);
        Sandbox sandbox;
        const Tree outside = sandbox.Outside();
        const Report report = sandbox.Extract("Subject: x\n\n" + UuEncode("data", row.name, UuStyle()));
        EXPECT_EQ(sandbox.Outside(), outside);
        if (row.expected) {
            EXPECT_TRUE(report.Clean()) << testing::ProblemsText(report);
            EXPECT_EQ(sandbox.Inside(), (Tree{{row.expected, "data"}}));
        } else {
            EXPECT_EQ(sandbox.Inside(), Tree{});
            ASSERT_EQ(report.problems.size(), 1u) << testing::ProblemsText(report);
            EXPECT_EQ(report.problems[0].failure.kind, FailureKind::BlockNameRefused);
        }
    }
}

TEST(UuExtractTest, TextWithoutABeginLineIsRefused) {
    const char* inputs[] = {
        "Subject: nothing\n\nJust text.\n",
        "begin 644\nM86)C\n`\nend\n",           // no name
        "begin abc name.txt\nM86)C\n`\nend\n",  // no mode
        "begin-base64 644 name.txt\nYWJj\n====\n",
        " begin 644 indented.txt\n#86)C\n`\nend\n",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        Sandbox sandbox;
        const Report report = sandbox.Extract(input);
        EXPECT_TRUE(report.inputRefused);
        ASSERT_EQ(report.problems.size(), 1u);
        EXPECT_EQ(report.problems[0].failure.kind, FailureKind::NeitherZipNorUu);
        EXPECT_EQ(sandbox.Inside(), Tree{});
    }
}

TEST(UuExtractTest, ExistingFilesAreKeptUnlessOverwriteIsAsked) {
    const std::string message = UuEncode("new", "same.txt", UuStyle()) + UuEncode("again", "same.txt", UuStyle());
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "overwrite" : "keep");
        Sandbox sandbox;
        tolvane::testing::WriteBytes(sandbox.out() + L"\\same.txt", "old");
        const Report report = sandbox.Extract(message, overwrite);
        EXPECT_EQ(sandbox.Inside(), (Tree{{L"same.txt", overwrite ? "again" : "old"}}));
        EXPECT_EQ(report.problems.size(), overwrite ? 0u : 2u) << testing::ProblemsText(report);
    }
}

}  // namespace
}  // namespace tolvane::archiver
