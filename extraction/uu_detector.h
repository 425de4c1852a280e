#pragma once
// Recognises files that hold a uuencoded attachment by their begin line: "begin ", three
// octal digits of file mode and a name, by the rule the archiver decodes with
// (archiver/uu/begin_line.h).
//
// The file is read the way a classic buffered text reader sees it: a carriage return ends
// a line and eats a line feed right after it, a lone line feed stays inside the line, a
// byte of code 26 ends the input, code 0 is ordinary text. Inside a line each line feed
// (one that is not the trail byte of a double-byte character) splits it into pieces: the
// first piece of every line is tested as it comes; the other pieces are held over, and only
// those of the latest line that had a line feed are tested, once the input has ended.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

namespace uu {
class CandidateCursor;
}

// True when the file holds a uuencode begin line. A file that cannot be opened (missing,
// a folder, held open for writing, locked) is reported in a plain message box and
// answers false. A read error raises AppError with the system's text.
bool IsUuencodedFile(const std::wstring& path);
// The same for a file the caller has just found in a folder listing, with the size the
// listing gave: the size is not asked for again, and a read that comes back short is
// taken as the end of the file, so a file that fits in one read is read once. A file that
// has grown since is read to its end all the same.
bool IsUuencodedFile(const std::wstring& path, std::uint64_t knownSize);

// The most of the file read at a time. The scan's memory does not grow with the file's
// size or with the length of its lines.
inline constexpr std::size_t kUuReadSize = 256 * 1024;

// lead[b] is true when byte b starts a double-byte character of the code page in use.
using LeadByteTable = std::array<bool, 256>;

// The lead bytes of the system's ANSI code page, worked out once.
const LeadByteTable& SystemLeadBytes();

// The scan as a state machine fed with the file's bytes in pieces of any size.
class BeginLineScanner {
public:
    explicit BeginLineScanner(const LeadByteTable& leadBytes);

    // Takes the next bytes of the input. Answers false once no more input is wanted: a
    // begin line was found, or a byte of code 26 ended the input.
    bool Feed(std::string_view bytes);

    // Ends the input (if a code 26 has not already) and gives the answer.
    bool Finish();

private:
    // The piece of a line being read: only its first bytes and whether it reaches the
    // shortest length of a begin line matter.
    struct Piece {
        std::size_t length = 0;  // counted up to the shortest begin line's length only
        bool prefixOk = true;    // every byte so far agrees with "begin " and octal digits
    };
    struct LineState {
        bool inFirstPiece = true;  // before the first line feed that splits the line
        bool hasBreak = false;     // a line feed has split the line
        bool restMatch = false;    // a piece after the first one is a begin line
    };

    bool PieceSettled() const;
    bool PieceFresh() const;
    const char* SkipQuietBlocks(const char* from, const char* at, const char* end);
    const char* FeedExact(const char* at, const char* end);
    const char* RunThroughSettled(const char* at, const char* end, uu::CandidateCursor& cursor);
    bool OddLeadRun(const char* from, const char* to) const;
    void TakeByte(unsigned char byte);
    void AddToPiece(unsigned char byte);
    void EndLine();

    LeadByteTable lead_;
    bool anyLead_;
    bool quietBlocksUsable_;  // no lead byte below 0x80, so a block without top bits holds none
    bool avxScan_;            // the processor has AVX2 for the block search
    std::size_t stretchWait_;  // how far the quiet blocks put off their next plain stretch

    Piece piece_;
    LineState line_;
    bool pendingMatch_ = false;  // the held-over pieces of the latest split line hold a begin line
    bool afterCr_ = false;       // a line feed now is eaten with the carriage return before it
    bool inLead_ = false;        // the next byte is the trail byte of a double-byte character
    bool found_ = false;
    bool ended_ = false;
};

}  // namespace tolvane
