// The message reader against independent readers: make-message-oracle.py's corpus (every
// encoding, yEnc's quirks, posts in parts, MIME shapes, BinHex, damage), each message beside
// what uudeview, Python's email package and sabyenc made of it and the model it was made
// from. Each message is read here into memory and held to the model exactly, and to each
// oracle asked of it: the same files (ours without the damage mark in their names, which the
// verdict carries), the same bytes, the same verdict. Where an oracle and we differ, a row of
// kDifferences says which side of the answer differs and why ours is right; the row must
// still mark a difference, so every reason stays true. The test prints the whole table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archiver/mime/charset.h"
#include "archiver/tests/message/message_support.h"

namespace tolvane::archiver::message::testing {
namespace {

using NamedFiles = std::map<std::string, std::string>;  // UTF-8 name -> bytes

// One reader's result for a case. The model and the oracles share this shape, so either can be
// compared with ours by plain equality of the two fields.
struct Answer {
    std::string verdict;  // "ok", or the kinds of damage joined by '+'
    NamedFiles files;
};

struct OracleCase {
    std::string name;
    std::string note;
    std::string message;
    // Each entry is the offset and the size of one input file inside the message. Empty means the
    // message is read without such divisions.
    std::vector<InputPart> parts;
    // The order matters: OursIsTheModel takes front() as the model and fails if another name
    // stands there.
    std::vector<std::pair<std::string, Answer>> answers;  // "model" first, then the oracles asked
};

// Files and verdict are judged apart, so a case where an oracle differs in both needs two rows, as
// yenc-long-lines has for uudeview.
enum class Side { Files, Verdict };

// Case, oracle and side together are the key, and Noted returns the first row that fits. A Verdict
// row for python would fail the test, because Cell never counts Python's verdict as a difference.
struct Difference {
    const char* caseName;
    // Spelled exactly as in answers.tsv and in the list of oracles that OursAgainstEachOracle
    // walks.
    const char* oracle;
    Side side;
    // Printed inside a cell of a table whose columns are split by '|', so the text must not hold
    // that character.
    const char* why;
};

// Where an oracle answers otherwise, and why ours is right.
constexpr Difference kDifferences[] = {
    // uudeview's faults.
    {"yenc-long-lines", "uudeview", Side::Files, "uudeview reads yEnc through a 255-byte line buffer and corrupts longer lines"},
    {"yenc-long-lines", "uudeview", Side::Verdict, "its corrupt bytes then fail the CRC"},
    {"yenc-parts-in-order", "uudeview", Side::Verdict,
     "uudeview holds every part's crc32= (the whole file's) to the bytes so far and warns on each part but the last"},
    {"yenc-parts-shuffled", "uudeview", Side::Verdict, "as yenc-parts-in-order: crc32= on every part"},
    {"yenc-wide-pcrc", "uudeview", Side::Verdict, "as yenc-parts-in-order: crc32= on every part"},
    {"yenc-no-total", "uudeview", Side::Verdict, "as yenc-parts-in-order: crc32= on every part"},
    {"yenc-parts-crlf-upper", "uudeview", Side::Verdict, "as yenc-parts-in-order: crc32= on every part"},
    {"yenc-message-files", "uudeview", Side::Verdict, "as yenc-parts-in-order: crc32= on every part"},
    {"yenc-two-copies", "uudeview", Side::Verdict,
     "uudeview makes a second file of the repeated part, finds no begin for it and fails it; a copy that "
     "matches the part is no damage"},
    {"yenc-interleaved", "uudeview", Side::Verdict, "as yenc-parts-in-order: crc32= on every part"},
    {"yenc-two-copies-one-damaged", "uudeview", Side::Files,
     "uudeview keeps the first copy of a part, here the damaged one; ours keeps the copy whose pcrc32 holds"},
    {"yenc-two-copies-one-damaged", "uudeview", Side::Verdict,
     "it then fails the CRC and a second file of the other copy; the file ours keeps is whole, so there is no damage"},
    {"yenc-two-copies-one-damaged", "sabyenc", Side::Verdict,
     "a copy failed its CRC; the other copy makes the file whole, so ours says no damage"},
    {"yenc-part-on-begin", "uudeview", Side::Files, "uudeview finds no part when =ypart is on the =ybegin line"},
    {"yenc-no-blank-after-header", "uudeview", Side::Files,
     "uudeview takes the =ybegin line for part of a header that has not ended"},
    {"yenc-capture", "uudeview", Side::Files, "uudeview reads saved articles: a server's stuffed dots stay in its data"},
    {"yenc-capture", "uudeview", Side::Verdict, "the stuffed dots then fail the CRCs and the size"},
    {"mime-binary", "uudeview", Side::Files,
     "uudeview reads an unencoded part as C strings of text: a line ends at its first NUL, a CR becomes a line end"},
    {"mime-qp-soft-breaks", "uudeview", Side::Files,
     "uudeview writes a quoted-printable hard line break as the local LF; the message's lines end in CR LF, which "
     "Python and ours keep"},
    {"mime-text-attachment", "uudeview", Side::Files,
     "uudeview keeps the line end before the delimiter, which RFC 2046 gives to the delimiter (Python leaves it out, "
     "as ours does)"},
    {"mime-unquoted-word", "uudeview", Side::Files,
     "uudeview decodes the word but writes its ISO-8859-1 bytes as the name, unconverted"},
    {"mime-unquoted-word", "python", Side::Files,
     "Python's header parser refuses an unquoted value holding '?' and '=' and gives no name; mail readers decode "
     "the word, as ours does"},
    {"mime-rfc2231", "uudeview", Side::Files, "uudeview reads no RFC 2231 name and calls the file UNKNOWN.001"},
    {"mime-rfc2231-latin1", "uudeview", Side::Files, "as mime-rfc2231"},
    {"mime-rfc822", "uudeview", Side::Files, "uudeview does not look inside an attached message/rfc822"},
    {"mime-partial", "uudeview", Side::Files,
     "uudeview joins the fragments but writes the joined message as a text file instead of reading its parts"},
    // Files kept where uudeview (outside desperate mode) keeps none.
    {"yenc-missing-part", "uudeview", Side::Files,
     "uudeview keeps nothing of a file with a part missing; ours keeps it marked, zeros where the part belongs"},
    {"uu-split-missing", "uudeview", Side::Files, "as yenc-missing-part"},
    {"yenc-truncated", "uudeview", Side::Files,
     "uudeview keeps nothing of a part without its end; ours keeps what came, marked, at the size =ybegin gives"},
    {"yenc-truncated", "uudeview", Side::Verdict, "ours says also that the bytes past the cut are missing"},
    {"mime-truncated", "uudeview", Side::Files,
     "uudeview drops the bytes of a last group cut short; Python keeps them, as ours does"},
    {"mime-truncated", "uudeview", Side::Verdict,
     "uudeview says nothing of a base64 body cut off mid-group in a multipart that never closes"},
    {"binhex-resource", "uudeview", Side::Verdict, "uudeview leaves the resource fork out without a word; ours says so"},
    // Names.
    {"mime-unnamed", "uudeview", Side::Files, "uudeview calls a part without a name UNKNOWN.001; ours names it by its type"},
    {"mime-unnamed", "python", Side::Files, "Python gives no name; ours names the part by its type"},
    {"yenc-trailing-blanks", "sabyenc", Side::Files,
     "sabyenc keeps the blanks after name= in the name; Windows cannot keep a name ending in blanks"},
    {"yenc-parts-crlf-upper", "sabyenc", Side::Files, "as yenc-trailing-blanks"},
    {"yenc-part-on-begin", "sabyenc", Side::Files,
     "sabyenc takes the rest of the =ybegin line, =ypart and all, for the name, and reads a data line as =ypart"},
    {"yenc-part-on-begin", "sabyenc", Side::Verdict, "the line it reads as =ypart is then missing from each part"},
    {"yenc-truncated", "sabyenc", Side::Files, "sabyenc refuses a part without its =yend line"},
    {"yenc-truncated", "sabyenc", Side::Verdict, "it cannot read the part at all"},
};

// Names are held in hex so that a tab, a line end or any non-ASCII byte in one cannot break the
// tab-separated line: "612e62" gives "a.b". A pair that does not begin with a hex digit makes
// std::stoi throw.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    // The test is i + 1 < size and not i < size - 1, which would wrap round for an empty string. A
    // last digit without its partner is left out.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Ends in a slash, so callers simply append a file name. With the variable unset the result is
// empty and answers.tsv is looked for in the working directory; if none is there, both tests fail
// on their first assertion instead of passing over nothing.
std::string Folder() {
    const char* folder = std::getenv("TOLVANE_MESSAGE_ORACLE");
    if (!folder) return {};
#ifdef _WIN32
    // "/srv/corpus" becomes "Z:/srv/corpus/", so the variable should hold an absolute path of the
    // host.
    return std::string("Z:") + folder + "/";  // Wine: the host's root is drive Z:
#else
    return std::string(folder) + "/";
#endif
}

// Binary mode matters on Windows, where text mode would turn CR LF into LF and the bytes would no
// longer be those the oracles saw. A file that cannot be opened reads as empty.
std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
    // std::getline yields no last field after a closing tab, so it is added here: "a" and a tab
    // give two fields, not one. Without this a case line with an empty note would have four
    // fields, fail the size check in ReadCases and be passed over.
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

// "0:120,120:80" gives two parts, the first of 120 bytes at offset 0 and the second of 80 bytes at
// offset 120. A lone "-" stands for no parts. Text that is not a number makes std::stoull throw.
std::vector<InputPart> PartsOf(const std::string& text) {
    std::vector<InputPart> parts;
    if (text == "-") return parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, ',');) {
        const size_t colon = part.find(':');
        parts.push_back({std::stoull(part.substr(0, colon)), std::stoull(part.substr(colon + 1))});
    }
    return parts;
}

// The lines of answers.tsv nest by their order alone: an oracle line belongs to the last case line
// above it, and a file line to the last oracle line. The emptiness checks guard back() against a
// line that comes before its owner; such a line is skipped, as is one of an unknown kind or with
// too few fields.
std::vector<OracleCase> ReadCases() {
    const std::string folder = Folder();
    // Nothing translates line ends here, so the lines must end in a bare LF: a CR would stay in
    // the last field and "ok" would no longer equal our "ok".
    std::ifstream answers(folder + "answers.tsv", std::ios::binary);
    std::vector<OracleCase> cases;
    for (std::string line; std::getline(answers, line);) {
        const std::vector<std::string> f = Fields(line);
        if (f.size() >= 5 && f[0] == "case") {
            // The columns are name, message file, parts, note, while the struct wants the note
            // second; hence f[4] before f[2].
            cases.push_back({f[1], f[4], FileBytes(folder + f[2]), PartsOf(f[3]), {}});
        } else if (f.size() >= 3 && f[0] == "oracle" && !cases.empty()) {
            // The files start empty and are filled by the file lines that follow. An oracle with
            // none of them is one that kept nothing.
            cases.back().answers.push_back({f[1], {f[2], {}}});
        } else if (f.size() >= 3 && f[0] == "file" && !cases.empty() && !cases.back().answers.empty()) {
            cases.back().answers.back().second.files[FromHex(f[1])] = FileBytes(folder + f[2]);
        }
    }
    return cases;
}

// Our report as a verdict in the oracles' words.
std::string VerdictOf(const Report& report) {
    // A set, so that repeated kinds count once and the order of the problems does not show: a
    // missing part and two failed CRCs give "crc-error+missing-parts". The strings are compared
    // whole, so the corpus must join its kinds in the same alphabetical order.
    std::set<std::string> kinds;
    for (const Problem& problem : report.problems) {
        switch (problem.failure.kind) {
        case FailureKind::PartsCameFrom: break;  // where each part came from: no damage of its own
        // One piece of damage can be reported twice, as the part that failed and as the file kept
        // under a marked name. Both fold into one word, as an oracle would say it once.
        case FailureKind::KeptCrcError:
        case FailureKind::PartFailedCrc:
        case FailureKind::BinHexDataCrc:
        case FailureKind::FileCrcDiffers: kinds.insert("crc-error"); break;
        case FailureKind::KeptMissingParts:
        case FailureKind::PartNumbersMissing: kinds.insert("missing-parts"); break;
        case FailureKind::KeptSizeError:
        case FailureKind::PartCutShort:
        case FailureKind::PartWrongSize:
        case FailureKind::UuCutShort: kinds.insert("size-error"); break;
        // The file kept here carries no mark in its name, so the verdict alone tells that
        // something was left out.
        case FailureKind::BinHexResourceLeftOut: kinds.insert("resource-left-out"); break;
        // A kind without a word of its own still spoils the verdict instead of passing as "ok".
        // The number is the enumerator's value, so it changes if FailureKind is reordered.
        default: kinds.insert("failure-" + std::to_string(static_cast<int>(problem.failure.kind)));
        }
    }
    // Refusal is a flag of the report and not one of its problems, so the loop above cannot find
    // it.
    if (report.inputRefused) kinds.insert("refused");
    std::string verdict;
    for (const std::string& kind : kinds) verdict += (verdict.empty() ? "" : "+") + kind;
    return verdict.empty() ? "ok" : verdict;
}

// The store's names are wide strings and the corpus's are UTF-8. They are brought to one form
// here, because the maps are compared key by key.
NamedFiles Named(const MemoryStore& store) {
    NamedFiles files;
    for (const auto& [name, bytes] : store.kept()) files[mime::Utf16ToUtf8(name)] = bytes;
    return files;
}

// A kept file's name without the mark a damaged one carries: "a(crc32-error).rar" -> "a.rar".
std::string Unmarked(std::string name) {
    // Each mark is looked for on its own, so a name with two different marks loses both. The
    // spellings must stay those the reader writes, or every damaged file would seem to differ from
    // the oracles'.
    for (const char* mark : {"(crc32-error)", "(size-error)", "(missing-parts)"})
        if (const size_t at = name.find(mark); at != std::string::npos) name.erase(at, std::string(mark).size());
    return name;
}

// Used only against the oracles. The model's names carry the marks, so OursIsTheModel compares
// ours as they stand.
NamedFiles Unmarked(const NamedFiles& files) {
    NamedFiles unmarked;
    for (const auto& [name, bytes] : files) unmarked[Unmarked(name)] = bytes;
    return unmarked;
}

// Names and sizes, and the first byte that differs in a file both hold.
std::string Described(const NamedFiles& ours, const NamedFiles& theirs) {
    std::string text = "ours:";
    for (const auto& [name, bytes] : ours) text += " " + name + " (" + std::to_string(bytes.size()) + ")";
    text += "; theirs:";
    // The quotes make blanks at the end of a name visible, which is just where sabyenc's names can
    // differ from ours.
    for (const auto& [name, bytes] : theirs) text += " '" + name + "' (" + std::to_string(bytes.size()) + ")";
    for (const auto& [name, bytes] : ours) {
        const auto other = theirs.find(name);
        // A file only one side holds already shows in the two lists, so only shared names with
        // unequal bytes go on.
        if (other == theirs.end() || other->second == bytes) continue;
        size_t at = 0;
        while (at < bytes.size() && at < other->second.size() && bytes[at] == other->second[at]) ++at;
        // Counted from 0. Where one file is the beginning of the other, this is the shorter
        // length: 80 bytes against the same 80 and 20 more differ "from byte 80".
        text += "; " + name + " differs from byte " + std::to_string(at);
    }
    return text;
}

// Null means no row explains a difference. Otherwise the pointer is into the constant table and
// stays valid for the whole run.
const Difference* Noted(const std::string& caseName, const std::string& oracle, Side side) {
    for (const Difference& row : kDifferences)
        if (caseName == row.caseName && oracle == row.oracle && row.side == side) return &row;
    return nullptr;
}

struct Ours {
    NamedFiles files;
    std::string verdict;
};

// Both results are copies that own their data, so the Read with its store and report can be freed
// on return.
Ours ReadOurs(const OracleCase& row) {
    const std::unique_ptr<Read> read = ReadText(row.message, row.parts);
    return {Named(read->store), VerdictOf(read->report)};
}

TEST(MessageOracleTest, OursIsTheModel) {
    const std::vector<OracleCase> cases = ReadCases();
    // Without this an empty corpus would pass, since the loop would run no times.
    ASSERT_FALSE(cases.empty()) << "no oracle answers in " << Folder() << " (TOLVANE_MESSAGE_ORACLE)";
    for (const OracleCase& row : cases) {
        SCOPED_TRACE(row.name);
        // These two assertions end the whole test, as a case without its model means a broken
        // corpus; the expectations below let the remaining cases run.
        ASSERT_FALSE(row.answers.empty());
        ASSERT_EQ(row.answers.front().first, "model");
        const Answer& model = row.answers.front().second;
        const Ours ours = ReadOurs(row);
        // Compared with == inside EXPECT_TRUE, since EXPECT_EQ would print the contents of the
        // files on a failure; Described gives names, sizes and the first differing byte.
        EXPECT_TRUE(ours.files == model.files) << Described(ours.files, model.files);
        EXPECT_EQ(ours.verdict, model.verdict);
    }
}

// Each cell of the printed table: "same", "-" (not asked), or what differs and why.
std::string Cell(const OracleCase& row, const std::string& oracle, const Ours& ours) {
    // This both builds the text and does the checking. It returns a string, so it can only use
    // ADD_FAILURE, which records and goes on; the fatal assertions of GoogleTest need a void
    // function.
    for (const auto& [name, answer] : row.answers) {
        if (name != oracle) continue;
        std::string cell;
        // The oracles know nothing of our damage marks, so these come off first; otherwise each
        // marked file would count as a difference.
        const bool filesDiffer = Unmarked(ours.files) != answer.files;
        // Python's verdict is its defects, in its own words: shown, not compared.
        const bool verdictDiffers = oracle != "python" && ours.verdict != answer.verdict;
        const Difference* filesNote = Noted(row.name, oracle, Side::Files);
        const Difference* verdictNote = Noted(row.name, oracle, Side::Verdict);
        // For each side, difference and note must come together: one without the other fails,
        // whichever is absent. So a new difference needs a row, and a row whose difference has
        // gone must be taken out.
        if (filesDiffer && !filesNote)
            ADD_FAILURE() << row.name << ": " << oracle << "'s files differ: " << Described(Unmarked(ours.files), answer.files);
        if (!filesDiffer && filesNote)
            ADD_FAILURE() << row.name << ": " << oracle << " has the same files: the note marks no difference";
        if (verdictDiffers && !verdictNote)
            ADD_FAILURE() << row.name << ": " << oracle << " says " << answer.verdict << ", ours " << ours.verdict;
        if (!verdictDiffers && verdictNote)
            ADD_FAILURE() << row.name << ": " << oracle << " gives our verdict: the note marks no difference";
        // After the failure above, the cell is still filled, so the printed table shows
        // UNEXPLAINED where a row is wanted.
        if (filesDiffer) cell += std::string("files differ: ") + (filesNote ? filesNote->why : "UNEXPLAINED");
        if (verdictDiffers)
            cell += (cell.empty() ? "" : "; ") + std::string("says ") + answer.verdict + ": " +
                    (verdictNote ? verdictNote->why : "UNEXPLAINED");
        if (cell.empty()) cell = "same";
        // Added after the comparison, so a cell can read "same" and still list the defects Python
        // found.
        if (oracle == "python" && answer.verdict != "ok") cell += " (defects: " + answer.verdict + ")";
        return cell;
    }
    return "-";
}

TEST(MessageOracleTest, OursAgainstEachOracle) {
    const std::vector<OracleCase> cases = ReadCases();
    ASSERT_FALSE(cases.empty()) << "no oracle answers in " << Folder() << " (TOLVANE_MESSAGE_ORACLE)";
    // The last three headings must keep the order of the oracle names in the loop below, which
    // fills the columns.
    std::string table = "| case | ours | uudeview | Python's email | sabyenc |\n|---|---|---|---|---|\n";
    for (const OracleCase& row : cases) {
        const Ours ours = ReadOurs(row);
        table += "| " + row.name + " (" + row.note + ") | " + ours.verdict + ", " + std::to_string(ours.files.size()) +
                 (ours.files.size() == 1 ? " file" : " files");
        for (const char* oracle : {"uudeview", "python", "sabyenc"}) table += " | " + Cell(row, oracle, ours);
        table += " |\n";
    }
    // A row of the table of differences that names no case asked of that oracle is stale.
    for (const Difference& note : kDifferences) {
        // Cell looks up notes only for a case and an oracle it has an answer from, so a misspelt
        // name or a case gone from the corpus would never come up there. This search goes the
        // other way, from each note to the cases.
        bool asked = false;
        for (const OracleCase& row : cases)
            for (const auto& [oracle, answer] : row.answers) asked |= row.name == note.caseName && oracle == note.oracle;
        EXPECT_TRUE(asked) << note.caseName << " / " << note.oracle << ": no such case asked of that oracle";
    }
    // Reached even when cells have failed, since nothing after the check for an empty corpus ends
    // the test. The table goes through "%s" so that a percent sign in a note is not taken for a
    // format.
    std::printf("%s", table.c_str());
}

}  // namespace
}  // namespace tolvane::archiver::message::testing
