#include "extraction/uu_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/handles.h"
#include "common/messages.h"
#include "common/win_error.h"
#include "extraction/uu_byte_search.h"
#include "extraction/uu_detector_model.h"
#include "extraction/uu_plain_stretch.h"
#include "tests/support/test_support.h"

namespace tolvane {
namespace {

using namespace std::string_literals;

using uu::ModelIsUuencoded;
using uu::NoLeadBytes;
using uu::TestLeadBytes;

// Lead bytes of the ANSI code page from GetCPInfo's ranges, an account independent of
// IsDBCSLeadByte.
LeadByteTable CodePageLeadBytes() {
    // Starts with no lead bytes, which is also the answer for a single-byte code page and when
    // GetCPInfo fails.
    LeadByteTable table{};
    CPINFO info{};
    if (!::GetCPInfo(CP_ACP, &info)) return table;
    // LeadByte holds pairs of first and last byte, both inclusive, and a zero first byte ends the
    // list. The pair 0x81, 0x9F marks 31 entries. The counter b is wider than a byte, so a range
    // ending at 0xFF would still end the loop.
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2)
        for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b) table[b] = true;
    return table;
}

// Feeds the data in pieces of 1 to maxChunk bytes, so maxChunk must not be 0. The cuts come from
// the caller's generator, so repeated calls on the same data cut it in different places. Empty
// data reaches Finish without any Feed.
bool ScanInChunks(std::string_view data, const LeadByteTable& lead, std::mt19937& rng, std::size_t maxChunk) {
    BeginLineScanner scanner(lead);
    std::size_t at = 0;
    while (at < data.size()) {
        const std::size_t size = std::min<std::size_t>(data.size() - at, 1 + rng() % maxChunk);
        const bool wantsMore = scanner.Feed(data.substr(at, size));
        at += size;
        // Feed has its answer or has met code 26; Finish is still what reports the result, on this
        // way out as on the normal one.
        if (!wantsMore) break;
    }
    return scanner.Finish();
}

// Turns input bytes into text for failure messages. The backslash is escaped as well, so a \x0D in
// the output can only stand for a byte and never for four characters of the input.
std::string Printable(std::string_view data) {
    std::string out;
    for (const char c : data) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 32 && b < 127 && b != '\\') {
            out += c;
        } else {
            // Four characters and the closing zero are written, so eight bytes are enough. The
            // byte goes in as unsigned; a negative char would print as FFFFFF81 and be cut off.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

// One input with its expected answer written by hand, so that the model is tested too and not just
// compared with the scanner.
struct EdgeCase {
    const char* name;
    std::string bytes;
    bool expected;
};

// The awkward inputs, each with the answer the begin-line rules give for it.
std::vector<EdgeCase> EdgeCases() {
    // The first line splits at its line feed, and "begin 644 ab" is held over. The next two lines
    // have no line feed and leave it in place, so these bytes alone answer true. Cases that append
    // to them test what replaces or clears the held-over text.
    const std::string crLines = "x\nbegin 644 ab\rplain line\rmore text\r"s;
    // The shortest mode text is six characters: "644 ab" passes and "644 a" does not. The case
    // with code 0 needs the s suffix, as a plain literal would stop at the zero. Literals are
    // broken after \x1a because a hex escape would otherwise swallow the b and e of "begin".
    return {
        {"begin line with a name of two letters", "begin 644 ab\r\n", true},
        {"mode text of five characters", "begin 644 a\r\n", false},
        {"fourth mode character not checked", "begin 6440ab\r\n", true},
        {"capital B", "Begin 644 ab\r\n", false},
        {"blank before begin", " begin 644 ab\r\n", false},
        {"two blanks after begin", "begin  644 ab\r\n", false},
        {"8 as first digit", "begin 844 ab\r\n", false},
        {"8 as last digit", "begin 648 ab\r\n", false},
        {"line feeds only, begin on the fifth line", "one\ntwo\nthree\nfour\nbegin 644 ab\nM86)C\nend\n", true},
        {"code 26 before the begin line", "text\r\n\x1a" "begin 644 ab\r\n", false},
        {"empty file", "", false},
        {"code 0 as sixth mode character", "begin 644 a\0\r"s, true},
        {"held-over begin found at the end", crLines, true},
        {"later line feed takes the held-over place", crLines + "y\nz\rlast\r", false},
        {"line ending in a line feed clears what is held over", crLines + "y\n\rlast\r", false},
        {"begin line last, without terminator", "some text\r\nbegin 644 ab", true},
        {"begin followed by words", "begin the day\r\nwith coffee\r\n", false},
        {"code 26 inside the begin line", "begin 644 a\x1a" "bc\r\n", false},
        {"line feed after a carriage return is eaten", "text\r\nbegin 644 ab\r\n", true},
        {"line feed then carriage return", "x\n\rbegin 644 ab\r", true},
        {"only line feeds before a held-over begin", "\n\nbegin 644 ab\n", true},
    };
}

TEST(UuDetector, EdgeCasesAgreeWithModelAndExpectation) {
    testing::TempDir dir;
    // The file scan uses the system's lead bytes, so the model must be given the same table to be
    // comparable.
    const LeadByteTable systemLead = CodePageLeadBytes();
    int index = 0;
    for (const EdgeCase& c : EdgeCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModelIsUuencoded(c.bytes, systemLead), c.expected) << "model";
        const std::wstring path = dir / (L"case" + std::to_wstring(index++) + L".nws");
        testing::WriteBytes(path, c.bytes);
        // A file that cannot be opened also answers false, so the cases expecting false would pass
        // for the wrong reason without the check that no message was shown.
        testing::MessageRecorder recorder;
        EXPECT_EQ(IsUuencodedFile(path), c.expected) << "file";
        EXPECT_TRUE(recorder.messages().empty());
    }
}

// Each input is judged with and without lead bytes. In the case of three lead bytes, E0 81 is one
// character and FC takes the line feed as its trail, so nothing splits. In the last case the kept
// line feed makes the mode text seven bytes long, while without lead bytes the line breaks after
// five and is too short.
TEST(UuDetector, DoubleByteCharactersKeepTheirTrailByte) {
    const struct {
        const char* name;
        std::string bytes;
        bool withLeadBytes;
        bool withoutLeadBytes;
    } cases[] = {
        // The line feed is the trail of a character: no break, the begin text stays in the line.
        {"lead byte then line feed", "\x81\nbegin 644 ab\r", false, true},
        // Two lead-valued bytes make one character; the line feed after them is a break.
        {"two lead bytes then line feed", "\x81\x81\nbegin 644 ab\r", true, true},
        {"three lead bytes then line feed", "\xE0\x81\xFC\nbegin 644 ab\r", false, true},
        // The reader ends the line at a carriage return whatever came before it.
        {"lead byte before carriage return", "x\x81\rbegin 644 ab\r", true, true},
        {"lead byte before code 26", "\x81\x1a" "begin 644 ab\r", false, false},
        {"lead byte at the end of a line feed piece", "x\n\x81\rbegin 644 ab\n", true, true},
        {"lead byte inside a held-over piece", "x\n\x81\nbegin 644 ab\r", false, true},
        {"lead byte inside the begin line", "begin 644 \x81\nb\r", true, false},
    };
    std::mt19937 rng(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModelIsUuencoded(c.bytes, TestLeadBytes()), c.withLeadBytes);
        EXPECT_EQ(ModelIsUuencoded(c.bytes, NoLeadBytes()), c.withoutLeadBytes);
        // Pieces of one to three bytes often part a lead byte from its trail byte, so the scanner
        // has to remember across Feed calls that it is inside a character.
        EXPECT_EQ(ScanInChunks(c.bytes, TestLeadBytes(), rng, 3), c.withLeadBytes);
        EXPECT_EQ(ScanInChunks(c.bytes, NoLeadBytes(), rng, 3), c.withoutLeadBytes);
    }
}

// ---------------------------------------------------------------------------------------
// Generated inputs.

class InputGenerator {
public:
    // The engine's sequence is fixed by the C++ standard and Below takes a plain remainder, so a
    // seed gives the same inputs with every standard library; the library's distributions do not
    // promise that.
    explicit InputGenerator(std::uint32_t seed) : rng_(seed) {}

    // The argument counts tokens, not bytes. Tokens are joined with nothing between them, so begin
    // lines also arise from neighbours, such as "begin" followed by a blank and then digits. A
    // token may add nothing, so the result can be empty.
    std::string Make(std::size_t tokens) {
        std::string out;
        for (std::size_t i = 0; i < tokens; ++i) AddToken(out);
        return out;
    }

    // Tests draw their piece sizes from this same engine, so adding or removing a scan changes
    // every input generated after it.
    std::mt19937& rng() { return rng_; }

private:
    std::uint32_t Below(std::uint32_t n) { return rng_() % n; }

    // Bytes that are none of the reader's or the breaks' special ones.
    char Filler() {
        static const char kinds[] = "abcxyz 01789\t.-M\x81\xE0\xFC\x9F\xA0\xFF";
        // The size less one leaves out the literal's closing zero; code 0 has its own token.
        return kinds[Below(sizeof kinds - 1)];
    }

    void AddToken(std::string& out) {
        // Values 20 to 23 have no case of their own and fall to the default, so near-minimal begin
        // lines make up 4 draws in 24.
        switch (Below(24)) {
            case 0: case 1: case 2: out += "begin "; break;
            case 3: out += "begin 644 ab"; break;
            case 4: case 5: out += static_cast<char>('0' + Below(10)); break;
            case 6: out += Below(2) ? "Begin " : "begin"; break;
            case 7: out += ' '; break;
            case 8: out += '\r'; break;
            case 9: out += '\n'; break;
            case 10: out += "\r\n"; break;
            case 11: out += "\n\r"; break;
            case 12: out += '\0'; break;
            // Kept rare, one draw in 192, because whatever follows code 26 is not read and would
            // test nothing.
            case 13: if (Below(8) == 0) out += '\x1a'; break;
            case 14: out += static_cast<char>(Below(2) ? 0x81 : 0xE0); break;
            case 15: out += std::string(1 + Below(6), static_cast<char>(0x81)); break;
            // Under the test table an odd run that starts on a character boundary takes the next
            // byte as its trail, and an even run leaves it alone. A line feed after the run is
            // therefore text in one case and a break in the other.
            case 16: out += static_cast<char>(Below(256)); break;
            // Up to 300 bytes, well beyond the 64 that one block mask can describe, so whole
            // blocks without a break occur.
            case 17: for (std::uint32_t n = 1 + Below(300); n; --n) out += Filler(); break;
            case 18: out += "ab"; break;
            // Only some numbers give a valid mode: 44 makes "644x name", which passes, 18 makes
            // "618" with a digit that is not octal, and 5 makes "65x", where the third character
            // is no digit.
            case 19: out += "begin 6" + std::to_string(Below(80)) + "x name\n"; break;
            default: {
                // Around the shortest begin line: three digits and a name of 0 to 5 bytes.
                out += "begin ";
                // Three times in four the digit is octal for certain; otherwise 8 and 9 are
                // possible too. About one digit in twenty spoils the line.
                for (int d = 0; d < 3; ++d) out += static_cast<char>('0' + Below(Below(4) ? 8 : 10));
                // Digits and name together need six bytes, so a name of 3 to 5 passes and one of 0
                // to 2 is too short unless the next token lengthens it.
                out += std::string(Below(6), 'n');
                break;
            }
        }
    }

    std::mt19937 rng_;
};

TEST(UuDetector, ScannerMatchesModelOnGeneratedInputs) {
    InputGenerator generator(20240611);
    const LeadByteTable tables[] = {NoLeadBytes(), TestLeadBytes()};
    // Counts the model's answers, one for each input and table, 12000 in a full run.
    int answersTrue = 0, answersFalse = 0;
    for (int round = 0; round < 6000; ++round) {
        const std::string input = generator.Make(1 + generator.rng()() % 60);
        for (const LeadByteTable& lead : tables) {
            const bool expected = ModelIsUuencoded(input, lead);
            (expected ? answersTrue : answersFalse)++;
            // From single bytes, where all state must survive between calls, up to a bound that
            // lets one piece hold the whole input.
            for (const std::size_t maxChunk : {std::size_t{1}, std::size_t{7}, std::size_t{64}, input.size() + 1}) {
                if (ScanInChunks(input, lead, generator.rng(), maxChunk) != expected) {
                    ADD_FAILURE() << "round " << round << ", lead bytes " << (&lead == &tables[1]) << ", chunks up to "
                                  << maxChunk << ", model says " << expected << ": " << Printable(input);
                    // ADD_FAILURE does not leave the test, so this return keeps one defect from
                    // printing thousands of inputs.
                    return;
                }
            }
        }
    }
    // The generator must give both answers often, or the comparison proves little.
    EXPECT_GT(answersTrue, 1000);
    EXPECT_GT(answersFalse, 1000);
}

// Long stretches dense in line breaks but with no byte that can start a begin line, after
// a held-over begin line (still in its line, or already pending) or none: the scanner takes
// such stretches many bytes at a time and must carry the held-over text through them.
TEST(UuDetector, BreakDenseStretchesAfterHeldOverBeginMatchModel) {
    std::mt19937 rng(31337);
    // The openings leave different states behind: nothing held, a begin piece still open in its
    // line, one held over after its line ended, one closed by its own line feed, a line one byte
    // too short, and a held-over piece with the next line already begun.
    const char* const openings[] = {"", "x\nbegin 644 ab", "x\nbegin 644 ab\r", "x\nbegin 644 ab\n", "begin 644 a\r",
                                    "x\nbegin 644 ab\r\n", "x\nbegin 644 ab\ry"};
    static const char stretchBytes[] = "\r\n\r\n\r\naxyz .0";
    int answersTrue = 0, answersFalse = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string input = openings[rng() % std::size(openings)];
        // One to a few blocks of stretch, sometimes sparse in breaks, then maybe more lines.
        const std::size_t length = 1 + rng() % 400;
        // The share is in eighths: 1 makes about one byte in eight a break, and 8 makes the whole
        // stretch breaks.
        const std::uint32_t breakShare = 1 + rng() % 8;
        // Indexes 0 to 5 pick a carriage return or line feed and 6 to 11 an ordinary byte. Each is
        // drawn alone, so pairs in either order and runs of one kind all occur.
        for (std::size_t i = 0; i < length; ++i)
            input += rng() % 8 < breakShare ? stretchBytes[rng() % 6] : stretchBytes[6 + rng() % 6];
        // Both endings make the answer true whatever came before. After the carriage return the
        // begin text opens a line; after the line feed it is the last held-over piece, or opens a
        // line if the stretch ended in a carriage return that eats the line feed.
        if (rng() % 4 == 0) input += rng() % 2 ? "\nbegin 644 cd" : "\rbegin 644 cd\r";
        for (const LeadByteTable& lead : {NoLeadBytes(), TestLeadBytes()}) {
            const bool expected = ModelIsUuencoded(input, lead);
            (expected ? answersTrue : answersFalse)++;
            for (const std::size_t maxChunk : {std::size_t{5}, std::size_t{200}, input.size() + 1}) {
                if (ScanInChunks(input, lead, rng, maxChunk) != expected) {
                    ADD_FAILURE() << "round " << round << ", chunks up to " << maxChunk << ", model says " << expected
                                  << ": " << Printable(input);
                    return;
                }
            }
        }
    }
    EXPECT_GT(answersTrue, 1000);
    EXPECT_GT(answersFalse, 1000);
}

// Files larger than one read, with begin lines and line feeds on and around the read
// boundaries, through the real IsUuencodedFile.
TEST(UuDetector, FilesAcrossReadBoundariesMatchModel) {
    testing::TempDir dir;
    const LeadByteTable systemLead = CodePageLeadBytes();
    // Longer than one read, so a line made of it spans at least two.
    const std::string longText(kUuReadSize + 1000, 'q');
    std::vector<std::pair<std::string, std::string>> files;
    // With a one-byte separator the begin text starts at exactly this offset. Counting from the
    // end of a full read, 13 puts the line's carriage return on the last byte, 9 cuts after "begin
    // 644", 6 after "begin " and 1 after the b. The last value cuts after "begin" at the second
    // boundary.
    for (const std::size_t before : {kUuReadSize - 13, kUuReadSize - 9, kUuReadSize - 6, kUuReadSize - 1, kUuReadSize,
                                     kUuReadSize + 1, 2 * kUuReadSize - 5}) {
        const std::string prefix(before - 1, 'p');
        const std::string tag = std::to_string(before);
        files.push_back({"cr begin " + tag, prefix + "\rbegin 644 ab\rtail\r"});
        files.push_back({"held-over begin " + tag, prefix + "\nbegin 644 ab"});
        // The later line "y\nz" puts "z" in the held-over place, so the expected answer is false.
        files.push_back({"held over, then replaced " + tag, prefix + "\nbegin 644 ab\ry\nz\r"});
        files.push_back({"short mode " + tag, prefix + "\rbegin 644 a\r"});
        // Here the separator is two bytes. When the offset equals the read size, the carriage
        // return ends one read and the line feed opens the next, where it must still be eaten.
        files.push_back({"crlf split " + tag, prefix + "\r\nbegin 644 ab\r\n"});
        files.push_back({"code 26 at the boundary " + tag, prefix + "\x1a\rbegin 644 ab\r"});
    }
    files.push_back({"begin after a line longer than a read", longText + "\r\nbegin 644 ab\r\n"});
    files.push_back({"line feeds inside a long line", longText + "\n" + longText + "\nbegin 644 ab\n" + longText});
    // The line feed that clears the held-over begin line comes a whole read after its own line
    // started, so the answer must not be settled early.
    files.push_back({"long line then line feed piece cleared", "x\nbegin 644 ab\r" + longText + "\n\r"});

    InputGenerator generator(99);
    for (int i = 0; i < 40; ++i) {
        // Appended rather than "text" + string, which the i686 compiler wrongly warns about.
        std::string name = "generated ";
        name += std::to_string(i);
        files.push_back({name, generator.Make(200 + i * 400)});
    }

    int index = 0;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::wstring path = dir / (L"f" + std::to_wstring(index++) + L".txt");
        testing::WriteBytes(path, bytes);
        const bool expected = ModelIsUuencoded(bytes, systemLead);
        EXPECT_EQ(IsUuencodedFile(path), expected);
        // With the size a listing gave: the true one, or one from before the file grew
        // or shrank.
        for (const std::uint64_t listed : {bytes.size(), bytes.size() / 2, bytes.size() * 2 + 1}) {
            // Half the size leaves bytes beyond what the listing promised, which must still be
            // scanned. Twice the size plus one makes the read come back short, which must count as
            // the end of the file and not as an error.
            SCOPED_TRACE(listed);
            EXPECT_EQ(IsUuencodedFile(path, listed), expected);
        }
    }
}

// The program's scanner takes the lead bytes of the system's ANSI code page: a lead byte
// of it keeps a line feed after it as text, any other byte does not.
TEST(UuDetector, FileScanUsesSystemCodePage) {
    const LeadByteTable expected = CodePageLeadBytes();
    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(SystemLeadBytes()[b], expected[b]);
    }
    testing::TempDir dir;
    // 0x41 is a plain letter and cannot be a lead byte, so its file answers true on every system.
    // The other two depend on the code page: as a lead byte either one swallows the line feed, and
    // the begin text stays in the middle of its line.
    for (const unsigned b : {0x81u, 0xE0u, 0x41u}) {
        SCOPED_TRACE(b);
        const std::string bytes = std::string(1, static_cast<char>(b)) + "\nbegin 644 ab\r";
        const std::wstring path = dir / L"cp.txt";
        testing::WriteBytes(path, bytes);
        EXPECT_EQ(IsUuencodedFile(path), !expected[b]);
    }
}

// ---------------------------------------------------------------------------------------
// The block search behind the fast path, against a byte-by-byte oracle.

bool IsCandidateByte(char c) { return c == '\n' || c == '\r' || c == '\x1a'; }

// Two bytes in three come from the tricky list and the rest from all 256 values, so candidates are
// frequent and often side by side.
std::string RandomBlockBytes(std::mt19937& rng, std::size_t size) {
    // Candidates and their near neighbours in value, which trip careless word tricks.
    static const unsigned char tricky[] = {0x0A, 0x0D, 0x1A, 0x00, 0x01, 0x0B, 0x0C, 0x1B, 0x19,
                                           0x7F, 0x80, 0x8A, 0x8D, 0x9A, 0xFF, 'a'};
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() % 3 ? tricky[rng() % sizeof tricky] : rng() % 256);
    return bytes;
}

TEST(UuByteSearch, BlockMasksFlagExactlyTheCandidates) {
    std::mt19937 rng(5);
    for (int round = 0; round < 20000; ++round) {
        const std::string block = RandomBlockBytes(rng, uu::kBlockSize);
        // Bit i stands for byte i of the block, the lowest bit for the first byte. The shift is
        // done on a 64-bit one, since a plain int could not reach the upper half.
        std::uint64_t expected = 0;
        for (std::size_t i = 0; i < block.size(); ++i)
            if (IsCandidateByte(block[i])) expected |= std::uint64_t{1} << i;
        ASSERT_EQ(uu::BreakCandidateMaskPortable(block.data()), expected) << Printable(block);
        ASSERT_EQ(uu::BreakCandidateMask(block.data()), expected) << Printable(block);
    }
}

// Compares every variant of the block scan with a plain loop, for separate masks of line feeds,
// carriage returns and the letter b and for the stop flag.
TEST(UuByteSearch, BlockScansAgreeWithByteOracle) {
    std::mt19937 rng(23);
    for (int round = 0; round < 20000; ++round) {
        std::string block = RandomBlockBytes(rng, uu::kBlockSize);
        // Letters b; blocks with top bits or code 26 at one place only, or nowhere.
        for (char& c : block)
            if (rng() % 8 == 0) c = 'b';
        // Clearing top bits has to come before code 26 is removed: 0x9A becomes 0x1A here, and in
        // the other order it would bring code 26 back into a block meant to have none. The
        // remainders by 3 and 2 give all four mixtures of the two steps in any six rounds.
        if (round % 3 == 0) {
            for (char& c : block) c = static_cast<char>(static_cast<unsigned char>(c) & 0x7F);
            if (rng() % 2) block[rng() % block.size()] = static_cast<char>(0x80 | rng() % 128);
        }
        if (round % 2 == 0) {
            std::replace(block.begin(), block.end(), '\x1a', '\x1b');
            if (rng() % 2) block[rng() % block.size()] = '\x1a';
        }
        uu::BlockMasks expected{};
        bool any26 = false, anyHigh = false;
        for (std::size_t i = 0; i < block.size(); ++i) {
            const auto b = static_cast<unsigned char>(block[i]);
            if (b == '\n') expected.lineFeeds |= std::uint64_t{1} << i;
            if (b == '\r') expected.carriageReturns |= std::uint64_t{1} << i;
            if (b == 'b') expected.letterB |= std::uint64_t{1} << i;
            any26 = any26 || b == 0x1A;
            anyHigh = anyHigh || b >= 0x80;
        }
        for (const bool highBytesStop : {false, true}) {
            // The flag covers the block as a whole. Code 26 sets it in both modes, a byte from
            // 0x80 up only in the mode where such bytes stop the scan.
            expected.stops = any26 || (highBytesStop && anyHigh);
            std::vector<std::pair<const char*, uu::BlockMasks>> found = {
                {"portable", uu::ScanBlockPortable(block.data(), highBytesStop)},
                {"baseline", uu::BlockScan(highBytesStop)(block.data())},
            };
#if defined(TOLVANE_UU_HAVE_AVX2_SCAN)
            // Run only where the processor has AVX2; elsewhere its instructions would end the test
            // program.
            if (uu::AvxScanUsable()) found.push_back({"avx2", uu::Avx2BlockScan(highBytesStop)(block.data())});
#endif
            for (const auto& [name, masks] : found) {
                SCOPED_TRACE(name);
                ASSERT_EQ(masks.lineFeeds, expected.lineFeeds) << Printable(block);
                ASSERT_EQ(masks.carriageReturns, expected.carriageReturns) << Printable(block);
                ASSERT_EQ(masks.letterB, expected.letterB) << Printable(block);
                ASSERT_EQ(masks.stops, expected.stops) << highBytesStop << " " << Printable(block);
            }
        }
    }
}

TEST(UuByteSearch, CursorVisitsCandidatesInOrderWhileSkippingAhead) {
    std::mt19937 rng(11);
    for (int round = 0; round < 3000; ++round) {
        const std::string bytes = RandomBlockBytes(rng, rng() % 400);
        const char* const end = bytes.data() + bytes.size();
        uu::CandidateCursor cursor(bytes.data(), end);
        const char* from = bytes.data();
        for (;;) {
            const char* expected = std::find_if(from, end, IsCandidateByte);
            ASSERT_EQ(cursor.Next(from), expected) << "round " << round;
            if (expected == end) break;
            // Like the scanner: on past the hit, sometimes a few bytes further.
            from = std::min(end, expected + 1 + rng() % 3 * (rng() % 40));
        }
    }
}

// ---------------------------------------------------------------------------------------
// The plain stretches, against a byte-by-byte account of the steps each has to stop at.

#if defined(TOLVANE_UU_HAVE_AVX2_SCAN)

enum class LineKind { Split, Unsplit };

// Whether the step of text from `step` holds what a stretch in a line of that kind stops
// at: the bytes that change the line's state, code 26, a piece that starts "begin ", a
// byte from 0x80 up when those stop; and, in the step's last 32 bytes, any 'b' that starts
// a piece when the five bytes after the step cannot be read.
bool StepMatters(const std::string& text, std::size_t step, LineKind kind, bool highBytesStop) {
    const bool tailReadable = text.size() - step >= uu::kStretchStep + 5;
    for (std::size_t i = step; i < step + uu::kStretchStep; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const auto before = static_cast<unsigned char>(text[i - 1]);
        if (b == 0x1A || (highBytesStop && b >= 0x80)) return true;
        if (kind == LineKind::Split && b == '\r') return true;
        if (kind == LineKind::Unsplit && b == '\n' && before != '\r') return true;
        const bool pieceStart = before == '\n' || (kind == LineKind::Unsplit && before == '\r');
        if (b != 'b' || !pieceStart) continue;
        if (i >= step + uu::kStretchStep - 32 && !tailReadable) return true;
        if (text.compare(i, 6, "begin ") == 0) return true;
    }
    return false;
}

// Text dense in the bytes the stretches look at, and in their near neighbours.
std::string StretchText(std::mt19937& rng, std::size_t size) {
    static const char* const tokens[] = {"\n", "\r", "\r\n", "b", "\nb", "\rb", "\r\nb", "\nbegin ", "\r\nbegin ",
                                         "\nbegin", "\nbegin_", "\nbegi ", "egin ", "\x1a", "\x0b", "\x19", "\x1b",
                                         "\x81", "\xff", "\x7f", "\x09", "\x00", "\x0c", "\x0e"};
    const std::uint32_t plainShare = 20 + rng() % 400;  // in a thousand, how often a token comes
    std::string text;
    while (text.size() < size) {
        if (rng() % 1000 < plainShare)
            text += tokens[rng() % std::size(tokens)];
        else
            text += "the news: picture, a reply"[rng() % 26];
    }
    text.resize(size);
    return text;
}

TEST(UuPlainStretch, StopsAtTheFirstStepThatMatters) {
    if (!uu::AvxScanUsable()) GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 rng(41);
    for (int round = 0; round < 3000; ++round) {
        // Byte 0 is the one before the stretch; a few bytes after its last step, or none.
        const std::size_t steps = 1 + rng() % 12;
        const std::string text = StretchText(rng, 1 + steps * uu::kStretchStep + rng() % 3 * (rng() % 8));
        const char* const begin = text.data() + 1;
        const char* const end = text.data() + text.size();
        for (const LineKind kind : {LineKind::Split, LineKind::Unsplit}) {
            for (const bool highBytesStop : {false, true}) {
                std::size_t expected = 1;
                while (expected + uu::kStretchStep <= text.size() && !StepMatters(text, expected, kind, highBytesStop))
                    expected += uu::kStretchStep;
                const char* found = nullptr;
                if (kind == LineKind::Split)
                    found = highBytesStop ? uu::SplitLineStretchAvx2<true>(begin, end)
                                          : uu::SplitLineStretchAvx2<false>(begin, end);
                else
                    found = highBytesStop ? uu::UnsplitLineStretchAvx2<true>(begin, end)
                                          : uu::UnsplitLineStretchAvx2<false>(begin, end);
                ASSERT_EQ(static_cast<std::size_t>(found - text.data()), expected)
                    << "round " << round << (kind == LineKind::Split ? ", split" : ", unsplit") << ", top bits stop "
                    << highBytesStop << ": " << Printable(text);
            }
        }
    }
}

#endif

// Long text, as the stretches see it in a read of a file: lines of words, some of them
// starting with 'b', "begin" and "begin " followed by no mode, now and then a begin line
// or code 26, control and top-bit bytes; the lines end in line feeds, carriage returns
// and line feeds, carriage returns, or carriage returns with line feeds inside the
// lines. Fed whole and in large pieces, the scanner agrees with the model.
std::string LongText(std::mt19937& rng) {
    static const char* const words[] = {"the", "news", "by", "before", "begin", "begin ", "begin the", "bgin", "b",
                                        "about", "0644", "644", "x-posted", "\x0b", "\x81\x81", "\xe0", "\x81"};
    static const char* const lineEnds[] = {"\n", "\r\n", "\r", "\n\r"};
    const std::uint32_t ends = rng() % 5;  // one kind of line end, or (4) any
    const std::uint32_t rare = 1 + rng() % 3000;
    std::string text;
    const std::size_t size = 200 + rng() % 12000;
    while (text.size() < size) {
        const std::uint32_t pick = rng() % rare;
        if (pick == 0) text += "begin 644 ab";
        if (pick == 1 && rng() % 8 == 0) text += '\x1a';
        for (std::uint32_t n = rng() % 12; n; --n) {
            text += words[rng() % std::size(words)];
            text += ' ';
        }
        text += lineEnds[ends < 4 ? ends : rng() % 4];
        if (ends == 2 && rng() % 3 == 0) text += '\n';  // a line feed inside a carriage-return line
    }
    return text;
}

// A begin line held over or found at once, with the breaks around it and the text that
// may clear it on every offset from the start of a read, so that they fall on the ends of
// stretches and blocks and in their middle.
TEST(UuDetector, BeginLinesAroundStretchesMatchModel) {
    const std::string crlfLines = [] {
        std::string text;
        for (int i = 0; i < 12; ++i) text += "a line of plain text, as news go\r\n";
        return text;
    }();
    const std::string lfLines = [] {
        std::string text;
        for (int i = 0; i < 12; ++i) text += "a line of plain text, as news go\n";
        return text;
    }();
    const struct {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"found at once after crlf lines", crlfLines, "\r\nbegin 644 ab\r\n" + crlfLines + "y\nz\r"},
        {"held over after lf lines, kept", lfLines, "begin 644 ab\r" + crlfLines},
        {"held over after lf lines, then cleared", lfLines, "begin 644 ab\r" + crlfLines + "y\nz\r"},
        {"held over in a split line after crlf lines", crlfLines + "x\n" + lfLines,
         "begin 644 ab\r" + crlfLines + "y\nz\r"},
        {"split line, then unsplit lines, then found", crlfLines + "x\n" + lfLines + "\r" + crlfLines,
         "begin 644 ab\r\n"},
        {"lone carriage returns", std::string(300, 'q') + "\r" + std::string(200, 'r') + "\r", "begin 644 ab\ry\nz\r"},
    };
    std::mt19937 rng(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t pad = 0; pad < 2 * uu::kStretchStep; ++pad) {
            const std::string input = std::string(pad, 'p') + c.before + c.after;
            const bool expected = ModelIsUuencoded(input, NoLeadBytes());
            for (const std::size_t maxChunk : {std::size_t{700}, input.size() + 1}) {
                ASSERT_EQ(ScanInChunks(input, NoLeadBytes(), rng, maxChunk), expected)
                    << "pad " << pad << ", chunks up to " << maxChunk;
            }
        }
    }
}

TEST(UuDetector, LongTextMatchesModel) {
    std::mt19937 rng(77);
    const LeadByteTable tables[] = {NoLeadBytes(), TestLeadBytes()};
    int answersTrue = 0, answersFalse = 0;
    for (int round = 0; round < 1500; ++round) {
        const std::string input = LongText(rng);
        for (const LeadByteTable& lead : tables) {
            const bool expected = ModelIsUuencoded(input, lead);
            (expected ? answersTrue : answersFalse)++;
            for (const std::size_t maxChunk : {std::size_t{300}, std::size_t{5000}, input.size() + 1}) {
                if (ScanInChunks(input, lead, rng, maxChunk) != expected) {
                    ADD_FAILURE() << "round " << round << ", lead bytes " << (&lead == &tables[1]) << ", chunks up to "
                                  << maxChunk << ", model says " << expected << ": " << Printable(input);
                    return;
                }
            }
        }
    }
    EXPECT_GT(answersTrue, 300);
    EXPECT_GT(answersFalse, 300);
}

// ---------------------------------------------------------------------------------------
// Opening and reading.

std::wstring OpenFailureText(const std::wstring& path) { return L"Error opening file " + path + L" for reading."; }

TEST(UuDetector, FilesThatCannotBeOpenedAreReported) {
    testing::TempDir dir;
    const std::wstring held = dir / L"held.nws";
    testing::WriteBytes(held, "begin 644 ab\r\n");
    const std::wstring folder = dir / L"folder.nws";
    testing::MakeDir(folder);

    // Windows refuses an open when either side's sharing does not allow the other's access. The
    // second writer case shares everything needed, so it fails only if the detector itself refuses
    // to share with writers. A folder fails because CreateFile opens one only with a special flag.
    const struct {
        const char* name;
        std::wstring path;
        DWORD holderAccess;  // 0: nobody else has it open
        DWORD holderShare;
    } cases[] = {
        {"missing file", dir / L"missing.nws", 0, 0},
        {"held open for writing, others may read", held, GENERIC_WRITE, FILE_SHARE_READ},
        {"held open for writing, others may read and write", held, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE},
        {"held open for reading without sharing", held, GENERIC_READ, 0},
        {"a folder", folder, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one case, so its hold on the file is gone before the next case opens the same
        // path.
        FileHandle holder;
        if (c.holderAccess) {
            holder.reset(::CreateFileW(c.path.c_str(), c.holderAccess, c.holderShare, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(holder.valid());
        }
        testing::MessageRecorder recorder;
        EXPECT_FALSE(IsUuencodedFile(c.path));
        // Has to stop the test when it fails, as the next lines index the first message.
        ASSERT_EQ(recorder.messages().size(), 1u);
        EXPECT_EQ(recorder.messages()[0].kind, MessageKind::Plain);
        EXPECT_EQ(recorder.messages()[0].text, OpenFailureText(c.path));
    }
}

TEST(UuDetector, OthersMayReadWhileTheFileIsScanned) {
    testing::TempDir dir;
    const std::wstring path = dir / L"shared.nws";
    testing::WriteBytes(path, "begin 644 ab\r\n");
    // The counterpart of the refused opens: with a reader already there, the detector's open
    // succeeds only if it grants read sharing itself and asks for no writing.
    FileHandle reader(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(reader.valid());
    testing::MessageRecorder recorder;
    EXPECT_TRUE(IsUuencodedFile(path));
    EXPECT_TRUE(recorder.messages().empty());
}

TEST(UuDetector, EmptyFileAnswersFalseSilently) {
    testing::TempDir dir;
    const std::wstring path = dir / L"empty.nws";
    testing::WriteBytes(path, "");
    testing::MessageRecorder recorder;
    EXPECT_FALSE(IsUuencodedFile(path));
    EXPECT_TRUE(recorder.messages().empty());
}

// A pipe whose writer goes away mid-scan: the read fails and the error escapes with the
// system's text.
TEST(UuDetector, ReadErrorRaisesWithSystemText) {
    // The process id keeps test programs running at the same time from meeting on one pipe name.
    const std::wstring name = L"\\\\.\\pipe\\tolvane-uu-" + std::to_wstring(::GetCurrentProcessId());
    FileHandle server(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096,
                                         0, nullptr));
    // Checked before the thread starts, because a failed ASSERT returns at once and destroying a
    // thread that was not joined ends the program.
    ASSERT_TRUE(server.valid());
    std::thread writer([&server] {
        // Blocks until IsUuencodedFile opens the other end. If that happened before this call, it
        // returns zero with ERROR_PIPE_CONNECTED, which is a good connection as well.
        const BOOL connected = ::ConnectNamedPipe(server.get(), nullptr);
        if (connected || ::GetLastError() == ERROR_PIPE_CONNECTED) {
            // The text holds no begin line, so the scanner asks for more. The flush waits until
            // the reader has taken all 15 bytes, as closing the pipe earlier could discard them.
            DWORD written = 0;
            ::WriteFile(server.get(), "no begin here\r\n", 15, &written, nullptr);
            ::FlushFileBuffers(server.get());
        }
        // Closing the server end makes the reader's next read fail with ERROR_BROKEN_PIPE.
        server.reset();
    });
    testing::MessageRecorder recorder;
    try {
        IsUuencodedFile(name);
        ADD_FAILURE() << "no error raised";
    } catch (const AppError& error) {
        // The expected text is looked up from the error code, so the test does not depend on the
        // system's language.
        EXPECT_EQ(error.message(), SystemErrorText(ERROR_BROKEN_PIPE));
    }
    if (!recorder.messages().empty()) {
        // The pipe could not be opened: connect once so the writer stops waiting.
        ADD_FAILURE() << testing::Utf8(recorder.messages()[0].text);
        FileHandle unblock(::CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    }
    writer.join();
}

}  // namespace
}  // namespace tolvane
