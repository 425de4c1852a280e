// News subjects: the part counter, the subject without it, and the file name it names.
#include "archiver/mime/subject.h"

#include <gtest/gtest.h>

#include "archiver/tests/mime/mime_test_support.h"

namespace tolvane::archiver::mime {
namespace {

using testing::U8;

std::wstring Wide(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

struct Case {
    const char* subject;
    int number;  // -1: no counter
    int total;
    const char* without;
    const char* name;  // nullptr: none
};

const Case kCases[] = {
    {"holiday.jpg (1/3)", 1, 3, "holiday.jpg", "holiday.jpg"},
    {"holiday.jpg [2/3]", 2, 3, "holiday.jpg", "holiday.jpg"},
    {"holiday.jpg ( 2 / 3 )", 2, 3, "holiday.jpg", "holiday.jpg"},
    {"holiday.jpg (02/10)", 2, 10, "holiday.jpg", "holiday.jpg"},
    {"holiday.jpg 2 of 5", 2, 5, "holiday.jpg", "holiday.jpg"},
    {"holiday.jpg 2 OF 5", 2, 5, "holiday.jpg", "holiday.jpg"},
    {"holiday.jpg (2 of 5)", 2, 5, "holiday.jpg", "holiday.jpg"},
    {"holiday.jpg part 2/5", 2, 5, "holiday.jpg", "holiday.jpg"},
    {"holiday.jpg Part2/5", 2, 5, "holiday.jpg", "holiday.jpg"},
    {"holiday.jpg PART 2 of 5", 2, 5, "holiday.jpg", "holiday.jpg"},
    {"holiday.jpg [part 2/5]", 2, 5, "holiday.jpg", "holiday.jpg"},
    {"pics/part 3 of 9", 3, 9, "pics/", nullptr},                // "part" after a slash (a fuzz finding)
    {"pics/3 of 9", -1, 0, "pics/3 of 9", nullptr},               // a bare number after one is no counter
    {"holiday.jpg 2/5", 2, 5, "holiday.jpg", "holiday.jpg"},
    {"holiday.jpg - 2/5 - nice", 2, 5, "holiday.jpg - - nice", "holiday.jpg"},
    {"(0/15) description.nfo", 0, 15, "description.nfo", "description.nfo"},  // part 0 is a part
    {"pic.jpg (6/5)", 6, 5, "pic.jpg", "pic.jpg"},                 // beyond the total: read, for the report
    {"\"pics.rar\" yEnc (23/60)", 23, 60, "\"pics.rar\" yEnc", "pics.rar"},
    {"[1/3] - \"pics.part1.rar\" yEnc (01/50)", 1, 50, "[1/3] - \"pics.part1.rar\" yEnc", "pics.part1.rar"},
    {"My pictures [3/7] - \"pic 3.jpg\" yEnc (1/2) 12345 bytes", 1, 2, "My pictures [3/7] - \"pic 3.jpg\" yEnc 12345 bytes",
     "pic 3.jpg"},
    {"(1/2) first (2/2)", 2, 2, "(1/2) first", nullptr},          // the last counter wins
    {"Re: meeting at 12/25/2003", -1, 0, "Re: meeting at 12/25/2003", nullptr},
    {"25/12 party", -1, 0, "25/12 party", nullptr},               // bare, and 25 > 12: a date
    {"(25/12) party", 25, 12, "party", nullptr},                  // bracketed: a counter, reported as beyond
    {"version 1.2/3", -1, 0, "version 1.2/3", nullptr},
    {"a2/5b", -1, 0, "a2/5b", nullptr},
    {"report 2/5.pdf", -1, 0, "report 2/5.pdf", "2/5.pdf"},  // the name rules cut "2/" off
    {"no counter here", -1, 0, "no counter here", nullptr},
    {"1 of", -1, 0, "1 of", nullptr},
    {"2 of 0", -1, 0, "2 of 0", nullptr},
    {"(1/1000000)", -1, 0, "(1/1000000)", nullptr},                // past the largest part number
    {"file.zip (1/100000)", 1, 100000, "file.zip", "file.zip"},
    {"  spaced   out.zip   (1/2)  ", 1, 2, "spaced out.zip", "out.zip"},
    {"Pictures from 2003.01.02 (1/2)", 1, 2, "Pictures from 2003.01.02", nullptr},  // a date is no file name
    {"archive.7z.001 (1/3)", 1, 3, "archive.7z.001", "archive.7z.001"},
    {"<pic.jpeg> (1/3)", 1, 3, "<pic.jpeg>", "pic.jpeg"},
    {"\"\" yEnc (1/2)", 1, 2, "\"\" yEnc", nullptr},
    {"\"Some description\" yEnc (1/2)", 1, 2, "\"Some description\" yEnc", "Some description"},
};

TEST(SubjectTest, CountersAndNames) {
    for (const Case& row : kCases) {
        SCOPED_TRACE(row.subject);
        const SubjectParts parts = ReadSubject(Wide(row.subject));
        ASSERT_EQ(parts.counter.has_value(), row.number >= 0);
        if (parts.counter) {
            EXPECT_EQ(parts.counter->number, static_cast<std::uint32_t>(row.number));
            EXPECT_EQ(parts.counter->total, static_cast<std::uint32_t>(row.total));
        }
        EXPECT_EQ(U8(parts.withoutCounter), row.without);
        ASSERT_EQ(parts.fileName.has_value(), row.name != nullptr);
        if (parts.fileName) {
            EXPECT_EQ(U8(*parts.fileName), row.name);
        }
    }
}

// Every part of a post says the same without its counter, however the poster padded it.
TEST(SubjectTest, PartsOfOnePostMatch) {
    const std::wstring first = ReadSubject(L"big.iso (001/120)").withoutCounter;
    for (const wchar_t* subject : {L"big.iso (002/120)", L"big.iso  (120/120)", L"big.iso (99/120) "}) {
        SCOPED_TRACE(U8(subject));
        EXPECT_EQ(ReadSubject(subject).withoutCounter, first);
    }
    EXPECT_NE(ReadSubject(L"big2.iso (001/120)").withoutCounter, first);
}

TEST(SubjectTest, TheCounterIsPlacedOnTheLine) {
    const std::wstring subject = L"a.jpg [ part 3 of 9 ] tail";
    const SubjectParts parts = ReadSubject(subject);
    ASSERT_TRUE(parts.counter);
    EXPECT_EQ(subject.substr(parts.counter->begin, parts.counter->end - parts.counter->begin), L"[ part 3 of 9 ]");
}

}  // namespace
}  // namespace tolvane::archiver::mime
