// The wording of failures, in its one table: every other test compares failure kinds, so
// the sentences a user reads are pinned here, with the arguments that go into them.
#include "archiver/program/failure_text.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "archiver/base/current_failure.h"
#include "archiver/codecs/codec_status.h"
#include "archiver/mime/header.h"
#include "archiver/output/entry_name.h"
#include "common/utf8.h"

namespace tolvane::archiver {
namespace {

// A refused name's NameProblem travels in the failure's number, the field that carries counts and
// sizes for other kinds, hence the cast to its type.
constexpr auto kParentFolder = static_cast<uint64_t>(output::NameProblem::ParentFolder);
constexpr auto kEmptyName = static_cast<uint64_t>(output::NameProblem::Empty);

// A failure's kind and arguments, and the sentence they make.
struct WordingCase {
    FailureKind kind;
    std::wstring text;
    // The defaults let a row give just the arguments its sentence uses. Designated initializers
    // must follow the order of declaration, so rows write number, other, name, code, values;
    // moving a field here breaks rows that give several.
    uint64_t number = 0;
    uint64_t other = 0;
    // Empty and not null when a row gives no name, since ExpectWording passes the pointer on as
    // the failure's name.
    const wchar_t* name = L"";
    int64_t code = 0;
    std::vector<uint64_t> values = {};
};

void ExpectWording(const std::vector<WordingCase>& cases) {
    for (const WordingCase& c : cases) {
        // Traces the kind's number, which finds the row unless a kind has several; then the
        // compared sentences tell them apart.
        SCOPED_TRACE(static_cast<int>(c.kind));
        // The fields are handed over one by one because the failure declares name before number,
        // unlike WordingCase.
        EXPECT_EQ(
            program::TextOf(
                {.kind = c.kind, .name = c.name, .number = c.number, .other = c.other, .code = c.code, .values = c.values}),
            c.text);
    }
}

TEST(FailureText, AnEntrysData) {
    // Rounds the limit up to whole MiB in the way the sentence does: adding one byte less than a
    // MiB before the shift lifts any remainder to the next number. Computing it from the constant
    // keeps the test valid when the limit changes.
    const std::wstring limit = std::to_wstring((codecs::kDecoderMemoryLimit + (1 << 20) - 1) >> 20) + L" MiB";
    // The 3073 MiB come from 3 << 30 plus 1 byte: exactly 3072 MiB and one byte over, which
    // rounding down would hide. For DecoderFailed, number selects the library named in the text
    // and code is that library's own status. Method 77 shows that a number without a known name
    // simply loses the brackets.
    ExpectWording({
        {.kind = FailureKind::Damaged, .text = L"its compressed data is damaged"},
        {.kind = FailureKind::EndsEarly, .text = L"its compressed data ends early"},
        {.kind = FailureKind::PastDeclaredSize, .text = L"it inflates past its declared size; not extracted"},
        {.kind = FailureKind::CrcMismatch, .text = L"its CRC does not match: the data is damaged; not extracted"},
        {.kind = FailureKind::CrcMismatchDecrypted,
         .text = L"its CRC does not match: the password is wrong or the data damaged; not extracted"},
        // A size in MiB, rounded up; the archiver's own limit beside it.
        {.kind = FailureKind::DecoderMemoryAsked,
         .text = L"it asks for 3073 MiB of memory to decompress, more than the archiver allows (" + limit +
                 L"); not extracted",
         .number = (uint64_t{3} << 30) + 1},
        {.kind = FailureKind::DecoderFailed,
         .text = L"the decompressor failed (zstd status -7)",
         .number = static_cast<uint64_t>(codecs::CodecLibrary::Zstd),
         .code = -7},
        // A method known by name, and one no method has.
        {.kind = FailureKind::UnsupportedMethod,
         .text = L"uses compression method 2 (reduce 1), which is not supported; not extracted",
         .number = 2},
        {.kind = FailureKind::UnsupportedMethod,
         .text = L"uses compression method 77, which is not supported; not extracted",
         .number = 77},
    });
}

// None of these rows has an argument, so the sentences are fixed text and the failure's other
// fields stay at their defaults.
TEST(FailureText, Encryption) {
    ExpectWording({
        {.kind = FailureKind::EncryptionHeaderCutShort, .text = L"its encryption header is cut short"},
        {.kind = FailureKind::EncryptedDataDamaged,
         .text = L"its encrypted data is damaged or cut short (its padding is wrong); not extracted"},
        {.kind = FailureKind::NoPasswordOpens, .text = L"is encrypted, and no password given opens it; not extracted"},
        {.kind = FailureKind::SkippedAtPrompt, .text = L"is encrypted; skipped at the password prompt"},
        {.kind = FailureKind::UnknownEncryption, .text = L"uses an encryption that is not supported; not extracted"},
        {.kind = FailureKind::StrongForCertificates,
         .text = L"is encrypted for certificate holders (PKWARE's strong encryption), which is not supported; not "
                 L"extracted"},
        {.kind = FailureKind::StrongWithoutAes,
         .text =
             L"uses PKWARE's strong encryption with a cipher other than AES (3DES, RC2, RC4 or another), which is not "
             L"supported; not extracted"},
        {.kind = FailureKind::StrongHeaderCertificates,
         .text = L"its encryption header asks for certificates, which are not supported"},
        {.kind = FailureKind::StrongHeaderNotAes,
         .text = L"its encryption header names a cipher other than AES, which is not supported"},
    });
}

// Where a sentence compares two figures, their places matter: TotalCountDiffers has the count
// claimed by the end record in number (5) and the count found in other (4), and NotEnoughSpace has
// the bytes needed in number and the bytes free in other. Swapping them would still give a fluent
// sentence, which is why the rows use different values. For UuBadLine, name holds the text of the
// offending line and not a file's name.
TEST(FailureText, TheArchiveAndItsNames) {
    ExpectWording({
        // The directory, with the counts it gives and finds.
        {.kind = FailureKind::DirectoryEncrypted,
         .text = L"its directory is encrypted (PKWARE's central directory encryption), which is not supported; nothing "
                 L"extracted"},
        {.kind = FailureKind::TotalCountDiffers,
         .text = L"the archive's end record gives 5 as its count of entries (total entries), but its directory holds "
                 L"4; all "
                 L"of them are read",
         .number = 5,
         .other = 4},
        {.kind = FailureKind::LocalHeaderMissing,
         .text = L"the local header of a\\b.txt is missing (bad offset)",
         .name = L"a\\b.txt"},
        // Names, for a zip entry and for a uuencoded block.
        {.kind = FailureKind::EntryNameRefused,
         .text = L"the name climbs to a parent folder (\"..\"); not extracted",
         .number = kParentFolder},
        {.kind = FailureKind::BlockNameRefused, .text = L"the name is empty; not decoded", .number = kEmptyName},
        {.kind = FailureKind::NotEnoughSpace,
         .text =
             L"its contents need 2048 bytes but the target folder's drive has only 1024 bytes free; nothing extracted",
         .number = 2048,
         .other = 1024},
        {.kind = FailureKind::FileOfThatName, .text = L"a file of that name already exists; not overwritten"},
        {.kind = FailureKind::UuBadLine,
         .text = L"line 12 cannot be decoded as uuencoding (\"M9&]M\"); not decoded",
         .number = 12,
         .name = L"M9&]M"},
        {.kind = FailureKind::NeitherZipNorUu,
         .text = L"the input is neither a zip archive nor a message holding attachments"},
    });
}

// Running out of memory and any other exception: what the catcher makes of them.
TEST(FailureText, FailuresThatAreNoUnpackError) {
    // FailureOf runs the work and turns what it throws into a failure, which is dereferenced at
    // once; the work given here therefore has to throw.
    const auto caught = [](auto&& work) { return program::TextOf(*FailureOf(work)); };
    EXPECT_EQ(caught([] { throw std::bad_alloc(); }), L"not enough memory");
    // For a standard exception the text of what() is put in brackets. The int thrown in the next
    // case has no such text, so the sentence stands alone.
    EXPECT_EQ(caught([] { throw std::runtime_error("the box went away"); }), L"unexpected failure (the box went away)");
    EXPECT_EQ(caught([] { throw 7; }), L"unexpected failure");
}

// The words after the colon come from the system and can vary with its language, so the test pins
// the program's own beginning and then just asks that something follows.
TEST(FailureText, ASystemErrorGivesWhatFailedAndTheSystemsWords) {
    const std::wstring text = program::TextOf({.kind = FailureKind::OpenInput, .code = 2});
    const std::wstring start = L"cannot open the input: ";
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with these words. It is an ASSERT because comparing the sizes below means little
    // otherwise.
    ASSERT_EQ(text.rfind(start, 0), 0u) << Utf8(text);
    EXPECT_GT(text.size(), start.size()) << "the system's own words follow";
}

// A report's line names the entry, or says its name is empty; the input as a whole has
// none.
TEST(FailureText, AProblemsLineNamesItsEntry) {
    const Failure damaged{.kind = FailureKind::Damaged};
    EXPECT_EQ(program::Worded({ProblemKind::EntryFailed, L"a.txt", damaged}).Line(),
              L"a.txt: its compressed data is damaged");
    // This problem and the InputRefused one below both carry an empty name, yet only this line
    // gets "(empty name)": the ProblemKind decides whether there is a prefix, not the name.
    EXPECT_EQ(
        program::Worded({ProblemKind::EntrySkipped, L"", {.kind = FailureKind::BlockNameRefused, .number = kEmptyName}})
            .Line(),
        L"(empty name): the name is empty; not decoded");
    EXPECT_EQ(program::Worded({ProblemKind::InputRefused, L"", {.kind = FailureKind::NeitherZipNorUu}}).Line(),
              L"the input is neither a zip archive nor a message holding attachments");
}

// What a message's attachments and the files put together from parts are told with: byte
// ranges shown from 1 with their ends, numbers and parts in runs, the messages parts came in.
TEST(FailureText, MessagesAndFilesPutTogether) {
    // Pairs of a start and an end, counted from 0 with the end left out: 0 and 50 are shown as
    // bytes 1 to 50, and 700 and 750 as 701 to 750. Ten ranges exceed the eight that are written
    // out, so the sentence ends with "2 more ranges".
    std::vector<uint64_t> tenRanges;
    for (uint64_t i = 0; i < 10; ++i) tenRanges.insert(tenRanges.end(), {i * 100, i * 100 + 50});
    std::vector<uint64_t> manyRuns;  // parts 1, 3, 5, ... each in message 1: no run joins them
    // Parts 1 to 27 in steps of 2 give 14 runs of one part; twelve are written out, up to part 23,
    // and the other two are counted.
    for (uint64_t part = 1; part <= 27; part += 2) manyRuns.insert(manyRuns.end(), {part, 1});
    // The meaning of values depends on the kind. KeptMissingParts reads start and end pairs, and
    // with none it drops the brackets. PartNumbersMissing reads a sorted list, where 5, 6, 7, 8, 9
    // become "5 to 9". PartsCameFrom reads pairs of part and message and joins them while both
    // rise by one: 1,4 2,5 3,6 become "parts 1 to 3 in messages 4 to 6". A part number of 0 is
    // worded as "a part". For BinHexDamaged, the name decides between "not decoded" and "kept as".
    ExpectWording({
        {.kind = FailureKind::KeptCrcError, .text = L"its CRC does not match: the data is damaged; kept as a(crc32-error).bin",
         .name = L"a(crc32-error).bin"},
        {.kind = FailureKind::KeptMissingParts,
         .text = L"parts of it are missing (bytes 20001 to 30000); kept as a(missing-parts).rar, with zeros where they "
                 L"belong",
         .name = L"a(missing-parts).rar", .values = {20'000, 30'000}},
        {.kind = FailureKind::KeptMissingParts,
         .text = L"parts of it are missing (bytes 1 to 50, bytes 101 to 150, bytes 201 to 250, bytes 301 to 350, bytes "
                 L"401 to 450, bytes 501 to 550, bytes 601 to 650, bytes 701 to 750 and 2 more ranges); kept as x, with "
                 L"zeros where they belong",
         .name = L"x", .values = tenRanges},
        {.kind = FailureKind::KeptMissingParts, .text = L"parts of it are missing; kept as x, with zeros where they belong",
         .name = L"x"},
        {.kind = FailureKind::PartNumbersMissing, .text = L"parts 3, 5 to 9 and 12 of 20 did not come", .number = 20,
         .values = {3, 5, 6, 7, 8, 9, 12}},
        {.kind = FailureKind::PartNumbersMissing, .text = L"part 2 of 4 did not come", .number = 4, .values = {2}},
        {.kind = FailureKind::PartFailedCrc, .text = L"part 3 (in message 7) fails its CRC", .number = 3, .other = 7},
        {.kind = FailureKind::PartWrongSize, .text = L"a part (in message 2) is cut short or not of its size", .other = 2},
        {.kind = FailureKind::PartCopiesDiffer,
         .text = L"two copies of part 2 (in message 9) and in message 4 differ, and nothing tells which is right",
         .number = 2, .other = 9, .values = {4}},
        {.kind = FailureKind::PartRepeated, .text = L"part 2 (in message 5) came again: the first copy is kept", .number = 2,
         .other = 5},
        {.kind = FailureKind::PartBeyondTotal, .text = L"part 6 is past the post's 5 parts; left out", .number = 6, .other = 5},
        {.kind = FailureKind::PartsCameFrom,
         .text = L"its parts came in: parts 1 to 3 in messages 4 to 6, part 5 in message 9, a part in message 10",
         .values = {1, 4, 2, 5, 3, 6, 5, 9, 0, 10}},
        {.kind = FailureKind::PartsCameFrom,
         .text = L"its parts came in: part 1 in message 1, part 3 in message 1, part 5 in message 1, part 7 in message 1, "
                 L"part 9 in message 1, part 11 in message 1, part 13 in message 1, part 15 in message 1, part 17 in "
                 L"message 1, part 19 in message 1, part 21 in message 1, part 23 in message 1 and 2 more",
         .values = manyRuns},
        {.kind = FailureKind::DeclaredPastFreeSpace,
         .text = L"with the files being put together beside it, it declares 68719476736 bytes, more than the target "
                 L"folder's drive has free (1000 bytes); not extracted",
         .number = uint64_t{64} << 30, .other = 1000},
        {.kind = FailureKind::TooManyPartsAtOnce,
         .text = L"more than 1048576 parts are being put together at once; the rest are left out", .number = 1 << 20},
        {.kind = FailureKind::TooManyFilesAtOnce,
         .text = L"more than 4096 files are being put together at once; not extracted", .number = 4096},
        {.kind = FailureKind::YencHeaderUnreadable,
         .text = L"the yEnc header line cannot be read (\"=ybegin line=x\"); its part is not decoded",
         .name = L"=ybegin line=x"},
        {.kind = FailureKind::YencPartLineMissing,
         .text = L"its yEnc part 4 has no =ypart line saying where it belongs; not decoded", .number = 4},
        {.kind = FailureKind::BinHexDamaged, .text = L"its BinHex data is damaged; not decoded"},
        {.kind = FailureKind::BinHexDamaged,
         .text = L"its BinHex data is cut short or its header damaged; kept as f(size-error)", .name = L"f(size-error)"},
        {.kind = FailureKind::BinHexResourceLeftOut,
         .text = L"its resource fork (300 bytes) is left out: only the data fork is written", .number = 300},
        {.kind = FailureKind::Base64Damaged,
         .text = L"its base64 data holds 2 characters outside the alphabet, skipped", .number = 2},
        {.kind = FailureKind::MessageDamaged,
         .text = L"a header field is too long: its first 32 KiB are read",
         .number = static_cast<uint64_t>(mime::Defect::FieldTooLong)},
        {.kind = FailureKind::MessageDamaged, .text = L"a multipart has no boundary: it is read as text",
         .number = static_cast<uint64_t>(mime::Defect::MissingBoundary)},
        {.kind = FailureKind::PartsTooDeep, .text = L"MIME parts nested deeper than 32 levels are read as text",
         .number = 32},
    });
}

// An input joined from several message files names the messages parts came in by their
// files; a message past them (put together from message/partial parts) keeps its number,
// and names that do not match the files read leave the numbers.
TEST(FailureText, MessagesNamedByTheirFiles) {
    // The first list holds the number of each file's first message and, at its end, the number
    // after the last one, so three files need four entries. Here a.nws has message 1, b.nws
    // messages 2 and 3, and c.nws message 4.
    const program::MessageNames names({1, 2, 4, 5}, {L"C:\\news\\a.nws", L"D:\\b.nws", L"c.nws"});
    const auto text = [&](const Failure& failure) { return program::TextOf(failure, names); };
    // A file with a single message is named alone, and its folder is left off.
    EXPECT_EQ(text({.kind = FailureKind::PartFailedCrc, .number = 3, .other = 1}), L"part 3 (in a.nws) fails its CRC");
    // Message 3 minus the first message of b.nws, 2, is its second one. The position is given
    // because that file holds two messages.
    EXPECT_EQ(text({.kind = FailureKind::PartCutShort, .number = 3, .other = 3}),
              L"part 3 (in message 2 of b.nws) is cut short");
    // The messages of the two copies come from different fields, other (4) and values (2), and
    // both have to be translated.
    EXPECT_EQ(text({.kind = FailureKind::PartCopiesDiffer, .number = 2, .other = 4, .values = {2}}),
              L"two copies of part 2 (in c.nws) and in message 1 of b.nws differ, and nothing tells which is right");
    // By number these five pairs would join into one run, as in the mismatched case below. With
    // files known, each part is listed by itself, and message 5, past the last entry, falls back
    // to its number.
    EXPECT_EQ(text({.kind = FailureKind::PartsCameFrom, .values = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5}}),
              L"its parts came in: part 1 in a.nws, part 2 in message 1 of b.nws, part 3 in message 2 of b.nws, "
              L"part 4 in c.nws, part 5 in message 5");
    // Two files would need three entries, so the names are ignored as a whole and the plain
    // numbers return, joined in a run again.
    const program::MessageNames mismatched({1, 2}, {L"a.nws", L"b.nws"});
    EXPECT_EQ(program::TextOf({.kind = FailureKind::PartsCameFrom, .values = {1, 1, 2, 2}}, mismatched),
              L"its parts came in: parts 1 to 2 in messages 1 to 2");
}

TEST(FailureText, TheReportsOwnSentences) {
    // The flag picks the heading: false when there were problems along the way, true when the
    // input could not be unpacked.
    EXPECT_EQ(program::ReportHeading(false, L"C:\\in\\a.zip"), L"Problems unpacking C:\\in\\a.zip:");
    EXPECT_EQ(program::ReportHeading(true, L"C:\\in\\a.zip"), L"Could not unpack C:\\in\\a.zip:");
    EXPECT_EQ(program::MoreProblemsText(7), L"... and 7 more");
    EXPECT_EQ(program::MoreAttachmentsText(5), L"and 5 more");
    EXPECT_EQ(program::ExtractedText(3, L"C:\\in\\a.zip"), L"3 file(s) extracted from C:\\in\\a.zip.");
    // Puts the program's name before the sentence that TextOf gives for the same kind, so that
    // wording is shared with the reports.
    EXPECT_EQ(program::ProgramFailedText({.kind = FailureKind::NoMemory}), L"tolvane_unpack failed: not enough memory");
}

TEST(FailureText, TheCommandLinesProblems) {
    using program::CommandLineFault;
    using program::CommandLineProblem;
    // A problem is a fault and up to two arguments. UnknownSwitch and MoreThanOneInput appear with
    // and without theirs, because the sentence has to read well without them too and may not leave
    // a gap where a name would stand.
    const std::pair<CommandLineProblem, std::wstring> cases[] = {
        {{CommandLineFault::UnknownSwitch, L"-z"}, L"Unknown switch -z."},
        {{CommandLineFault::UnknownSwitch}, L"An unknown switch is given."},
        {{CommandLineFault::PasswordSwitchAlone}, L"-s takes the password right after it, with no blank: -sPASSWORD."},
        {{CommandLineFault::MoreThanOneInput, L"a.zip", L"b.zip"}, L"More than one input given: a.zip and b.zip."},
        {{CommandLineFault::MoreThanOneInput}, L"More than one input given."},
        {{CommandLineFault::EmptyInputName}, L"The input's name is empty."},
        {{CommandLineFault::ExtractMissing}, L"Nothing to do: -e (extract) is missing."},
        {{CommandLineFault::NoInput}, L"No input file given."},
    };
    for (const auto& [problem, text] : cases) {
        // The expected sentence serves as the trace, since it differs from row to row while a
        // fault may occur twice.
        SCOPED_TRACE(Utf8(text));
        EXPECT_EQ(program::TextOf(problem), text);
    }
}

}  // namespace
}  // namespace tolvane::archiver
