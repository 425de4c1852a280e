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
#include "archiver/output/entry_name.h"
#include "common/utf8.h"

namespace tolvane::archiver {
namespace {

constexpr auto kParentFolder = static_cast<uint64_t>(output::NameProblem::ParentFolder);
constexpr auto kEmptyName = static_cast<uint64_t>(output::NameProblem::Empty);

// A failure's kind and arguments, and the sentence they make.
struct WordingCase {
    FailureKind kind;
    std::wstring text;
    uint64_t number = 0;
    uint64_t other = 0;
    const wchar_t* name = L"";
    int64_t code = 0;
};

void ExpectWording(const std::vector<WordingCase>& cases) {
    for (const WordingCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(
            program::TextOf({.kind = c.kind, .name = c.name, .number = c.number, .other = c.other, .code = c.code}),
            c.text);
    }
}

TEST(FailureText, AnEntrysData) {
    const std::wstring limit = std::to_wstring((codecs::kDecoderMemoryLimit + (1 << 20) - 1) >> 20) + L" MiB";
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
    const auto caught = [](auto&& work) { return program::TextOf(*FailureOf(work)); };
    EXPECT_EQ(caught([] { throw std::bad_alloc(); }), L"not enough memory");
    EXPECT_EQ(caught([] { throw std::runtime_error("the box went away"); }), L"unexpected failure (the box went away)");
    EXPECT_EQ(caught([] { throw 7; }), L"unexpected failure");
}

TEST(FailureText, ASystemErrorGivesWhatFailedAndTheSystemsWords) {
    const std::wstring text = program::TextOf({.kind = FailureKind::OpenInput, .code = 2});
    const std::wstring start = L"cannot open the input: ";
    ASSERT_EQ(text.rfind(start, 0), 0u) << Utf8(text);
    EXPECT_GT(text.size(), start.size()) << "the system's own words follow";
}

// A report's line names the entry, or says its name is empty; the input as a whole has
// none.
TEST(FailureText, AProblemsLineNamesItsEntry) {
    const Failure damaged{.kind = FailureKind::Damaged};
    EXPECT_EQ(program::Worded({ProblemKind::EntryFailed, L"a.txt", damaged}).Line(),
              L"a.txt: its compressed data is damaged");
    EXPECT_EQ(
        program::Worded({ProblemKind::EntrySkipped, L"", {.kind = FailureKind::BlockNameRefused, .number = kEmptyName}})
            .Line(),
        L"(empty name): the name is empty; not decoded");
    EXPECT_EQ(program::Worded({ProblemKind::InputRefused, L"", {.kind = FailureKind::NeitherZipNorUu}}).Line(),
              L"the input is neither a zip archive nor a message holding attachments");
}

TEST(FailureText, TheReportsOwnSentences) {
    EXPECT_EQ(program::ReportHeading(false, L"C:\\in\\a.zip"), L"Problems unpacking C:\\in\\a.zip:");
    EXPECT_EQ(program::ReportHeading(true, L"C:\\in\\a.zip"), L"Could not unpack C:\\in\\a.zip:");
    EXPECT_EQ(program::MoreProblemsText(7), L"... and 7 more");
    EXPECT_EQ(program::ExtractedText(3, L"C:\\in\\a.zip"), L"3 file(s) extracted from C:\\in\\a.zip.");
    EXPECT_EQ(program::ProgramFailedText({.kind = FailureKind::NoMemory}), L"tolvane_unpack failed: not enough memory");
}

TEST(FailureText, TheCommandLinesProblems) {
    using program::CommandLineFault;
    using program::CommandLineProblem;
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
        SCOPED_TRACE(Utf8(text));
        EXPECT_EQ(program::TextOf(problem), text);
    }
}

}  // namespace
}  // namespace tolvane::archiver
