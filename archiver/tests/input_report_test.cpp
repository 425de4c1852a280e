// A report's way from the archiver to the window, without windows: its bytes, its parts,
// and what the user can recognise a message by.
#include "archiver/report_window/input_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "archiver/input/extract_input.h"
#include "archiver/report_window/report_parts.h"
#include "archiver/report_window/window_actions.h"
#include "tests/support/test_support.h"

namespace tolvane::archiver {
namespace {

using tolvane::testing::TempDir;
using tolvane::testing::Utf8;
using tolvane::testing::WriteBytes;

void ExpectSame(const report_window::InputReport& a, const report_window::InputReport& b) {
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.input, b.input);
    EXPECT_EQ(a.copy, b.copy);
    EXPECT_EQ(a.targetFolder, b.targetFolder);
    EXPECT_EQ(a.subject, b.subject);
    EXPECT_EQ(a.attachments, b.attachments);
    EXPECT_EQ(a.refused, b.refused);
    ASSERT_EQ(a.problems.size(), b.problems.size());
    for (size_t i = 0; i < a.problems.size(); ++i) {
        EXPECT_EQ(a.problems[i].kind, b.problems[i].kind);
        EXPECT_EQ(a.problems[i].entry, b.problems[i].entry);
        EXPECT_EQ(a.problems[i].text, b.problems[i].text);
    }
}

report_window::InputReport ManyProblems(size_t count) {
    report_window::InputReport report{L"2026-12-15 19:40:03", L"C:\\in\\big.zip", L"C:\\out", {}, {}, false, {}};
    for (size_t i = 0; i < count; ++i)
        report.problems.push_back({ProblemKind::EntryFailed, L"folder\\entry" + std::to_wstring(i) + L".bin",
                                   L"the data is damaged (CRC mismatch)"});
    return report;
}

std::vector<report_window::InputReport> Reports() {
    return {
        {},  // every field empty
        {L"2026-12-15 19:40:03", L"D:\\news\\holiday.nws", L"D:\\Ünïcode ☃ target", L"Holiday photos [1/2]",
         {L"beach.jpg", L"naïve name.png"}, false,
         {{ProblemKind::EntryFailed, L"beach.jpg", L"the block ends before its end line"},
          {ProblemKind::EntrySkipped, L"", L"an empty name"},
          {ProblemKind::EntrySkipped, std::wstring(L"a\0b\r\nc", 6), L"a name with a NUL and a line break"}},
         L"C:\\Temp\\EXT1A2B.uue"},
        {L"t", L"C:\\in\\cut.zip", L"C:\\out", {}, {}, true,
         {{ProblemKind::InputRefused, {}, L"this is not a zip archive, or its end is missing"}}},
        {L"t", L"x", L"y", {}, {}, false, {{ProblemKind::ArchiveDamaged, {}, L"the directory disagrees"}}},
        ManyProblems(3000),
    };
}

TEST(InputReportTest, EveryReportComesBackAsItWasSent) {
    for (const report_window::InputReport& report : Reports()) {
        SCOPED_TRACE(Utf8(report.input));
        const std::optional<report_window::InputReport> back = report_window::Parse(report_window::Serialize(report));
        ASSERT_TRUE(back);
        ExpectSame(*back, report);
    }
}

// The window takes bytes from any process of the desktop: a report cut anywhere, or with
// anything after it, is no report.
TEST(InputReportTest, CutOrLengthenedBytesAreRefused) {
    const std::string bytes = report_window::Serialize(Reports()[1]);
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(report_window::Parse(bytes.substr(0, length))) << "cut to " << length;
    EXPECT_FALSE(report_window::Parse(bytes + '\0'));
    std::string wrongKind = report_window::Serialize(Reports()[3]);
    wrongKind[wrongKind.size() - 4 * 2 - 2 * 22 - 4] = 9;  // the kind of its one problem
    EXPECT_FALSE(report_window::Parse(wrongKind));
}

TEST(InputReportTest, TheTextHasEveryProblemLineAndWhatTheMessageIsRecognisedBy) {
    const report_window::InputReport report = Reports()[1];
    std::wstring text = report_window::ReportText(report);
    // Line breaks inside a problem are followed by an indent in the text; without it, the
    // problem reads as it was.
    for (size_t at = text.find(L"\n      "); at != std::wstring::npos; at = text.find(L"\n      ", at + 1))
        text.erase(at + 1, 6);
    for (const std::wstring& line : report_window::ProblemLines(report))
        EXPECT_NE(text.find(line), std::wstring::npos) << Utf8(line);
    EXPECT_NE(text.find(L"Subject: Holiday photos [1/2]; attachments: beach.jpg, naïve name.png"), std::wstring::npos)
        << Utf8(text);
    // The message the temporary copy was made from, and the copy's name beside it.
    EXPECT_EQ(text.find(report.time + L"  D:\\news\\holiday.nws (temporary copy EXT1A2B.uue)\r\n"), 0u) << Utf8(text);
    // Only the first line starts at the margin, even when a problem's text has line breaks.
    const report_window::InputReport usage{
        L"t",
        L"prog -x",
        L"C:\\out",
        {},
        {},
        true,
        {{ProblemKind::InputRefused, {}, L"Unknown switch -x.\r\n\r\nUsage: prog\r\n  -e  extract"}}};
    const std::wstring usageText = report_window::ReportText(usage);
    for (size_t at = usageText.find(L"\r\n"); at + 2 < usageText.size(); at = usageText.find(L"\r\n", at + 2))
        EXPECT_EQ(usageText[at + 2], L' ') << Utf8(usageText);
    EXPECT_NE(usageText.find(L"Usage: prog"), std::wstring::npos);
    const std::wstring big = report_window::ReportText(ManyProblems(3000));
    EXPECT_NE(big.find(L"folder\\entry2999.bin: the data is damaged"), std::wstring::npos);
}

// Three reports of several parts each, sent by three archivers at once: their parts
// arrive interleaved, some twice (a send retried after a timeout), and one report is sent
// again whole (its sender was not told the window took it). Each comes out once, whole.
TEST(ReportPartsTest, InterleavedAndRepeatedPartsGiveEachReportOnce) {
    std::vector<std::string> reports = {report_window::Serialize(ManyProblems(3000)),
                                        report_window::Serialize(Reports()[1]),
                                        report_window::Serialize(ManyProblems(900))};
    std::vector<std::string> parts;
    for (size_t i = 0; i < reports.size(); ++i) {
        const std::vector<std::string> own = report_window::SplitReport(reports[i], 1000 + i);
        if (i == 0) {
            EXPECT_GT(own.size(), 3u);
        }
        parts.insert(parts.end(), own.begin(), own.end());
        parts.push_back(own.front());
    }
    const std::vector<std::string> again = report_window::SplitReport(reports[2], 1002);
    parts.insert(parts.end(), again.begin(), again.end());
    std::mt19937 shuffle(17);
    std::shuffle(parts.begin(), parts.end(), shuffle);

    report_window::PartCollector collector;
    std::vector<std::string> whole;
    for (const std::string& part : parts) {
        bool malformed = true;
        if (std::optional<std::string> report = collector.Add(part, &malformed)) whole.push_back(*report);
        EXPECT_FALSE(malformed);
    }
    std::sort(whole.begin(), whole.end());
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(whole, reports);
}

// An archiver that died half-way through sending leaves parts that never complete: they
// are dropped once no part of their report has come for kPartsGiveUpMs, while a report
// whose parts keep coming, however slowly, is kept. The clock is the test's.
TEST(ReportPartsTest, AReportWhosePartsStopComingIsGivenUp) {
    const std::string report = report_window::Serialize(ManyProblems(900));
    const std::vector<std::string> parts = report_window::SplitReport(report, 42, 2000);
    ASSERT_GE(parts.size(), 4u);
    struct Case {
        const char* label;
        uint64_t pause;  // between one part and the next
        bool completes;
    };
    const Case cases[] = {
        {"back to back", 1, true},
        {"slowly, each part within the bound", report_window::kPartsGiveUpMs - 1, true},
        {"each part after the bound: every earlier one was dropped", report_window::kPartsGiveUpMs, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        uint64_t now = 1000;
        report_window::PartCollector collector([&now] { return now; });
        std::optional<std::string> whole;
        for (const std::string& part : parts) {
            EXPECT_FALSE(whole);
            whole = collector.Add(part);
            now += row.pause;
        }
        EXPECT_EQ(whole.has_value(), row.completes);
        if (whole) {
            EXPECT_EQ(*whole, report);
        }
    }
}

// Parts of a dead sender's report go when any later part arrives, another report's too.
TEST(ReportPartsTest, AnotherReportsPartDropsTheGivenUpOnes) {
    const std::vector<std::string> dead =
        report_window::SplitReport(report_window::Serialize(ManyProblems(300)), 1, 2000);
    ASSERT_GE(dead.size(), 2u);
    uint64_t now = 0;
    report_window::PartCollector collector([&now] { return now; });
    EXPECT_FALSE(collector.Add(dead[0]));
    now += report_window::kPartsGiveUpMs;
    EXPECT_EQ(collector.Add(report_window::SplitReport("alive", 2).front()), "alive");
    // The rest of the dead report no longer finds its first part.
    for (size_t i = 1; i < dead.size(); ++i) EXPECT_FALSE(collector.Add(dead[i])) << i;
}

TEST(ReportPartsTest, BytesThatAreNoPartAreRefused) {
    const std::string good = report_window::SplitReport("report", 7).front();
    std::string countZero = good;
    countZero[12] = 0;
    std::string indexPastCount = good;
    indexPastCount[8] = 1;
    const std::string cases[] = {"", good.substr(0, 15), countZero, indexPastCount};
    for (const std::string& part : cases) {
        report_window::PartCollector collector;
        bool malformed = false;
        EXPECT_FALSE(collector.Add(part, &malformed));
        EXPECT_TRUE(malformed) << part.size();
    }
}

struct LabelCase {
    const char* label;
    std::string content;
    std::wstring subject;
    std::vector<std::wstring> attachments;
    size_t more = 0;
};

// The label comes from the message reader as it reads the message: the first Subject,
// decoded, and each attachment's name as the message gives it, once.
TEST(InputLabelTest, SubjectAndAttachmentNamesAreReadFromTheMessage) {
    std::string many = "Subject: lots\n\n";
    for (int i = 0; i < 25; ++i) {
        // Appended piece by piece: GCC 12 warns of an overlap in "literal" + std::string.
        many += "begin 644 f";
        many += std::to_string(i);
        many += ".bin\n`\nend\n";
    }
    std::vector<std::wstring> manyNames;
    for (int i = 0; i < 20; ++i) manyNames.push_back(L"f" + std::to_wstring(i) + L".bin");
    std::string yencParts = "Subject: =?utf-8?Q?Gr=C3=BC=C3=9Fe?= \"v.bin\" yEnc (1/2)\n\n";
    for (int part = 1; part <= 2; ++part) {
        yencParts += "=ybegin part=" + std::to_string(part) + " total=2 line=128 size=2 name=v.bin\n=ypart begin=";
        yencParts += std::to_string(part) + " end=" + std::to_string(part) + "\nk\n=yend size=1\n";
    }
    const LabelCase cases[] = {
        {"a news message, CR LF",
         "From: a@b\r\nSubject: Holiday photos [1/2]\r\n\r\nbegin 644 beach.jpg\r\nM\r\n`\r\nend\r\n",
         L"Holiday photos [1/2]",
         {L"beach.jpg"}},
        {"a folded subject, two blocks",
         "SUBJECT: part one\n\tand two\nbegin 600 a b.gif\n`\nend\nbegin 0644 c.png\n",
         L"part one and two",
         {L"a b.gif", L"c.png"}},
        {"a Subject: line inside the data is not the subject",
         "begin 644 x.txt\nSubject: not this\nend\n",
         L"",
         {L"x.txt"}},
        {"not begin lines", "begin\nbegin 644\nbegin 9 xy\nbeginning 644 y\nbegin 644 z\n", L"", {}},
        {"lines that end in CR alone", "Subject: old Mac\rbegin 644 mac.txt\r`\rend\r", L"old Mac", {L"mac.txt"}},
        {"UTF-8 names", "Subject: Gr\xC3\xBC\xC3\x9F\x65\nbegin 644 \xE2\x98\x83.txt\n", L"Grüße", {L"☃.txt"}},
        {"a zip archive is not read", std::string("PK\x03\x04", 4) + "Subject: x\nbegin 644 y\n", L"", {}},
        {"many attachments", many, L"lots", manyNames, 5},
        {"an encoded subject, a yEnc file of two parts listed once", yencParts, L"Grüße \"v.bin\" yEnc (1/2)", {L"v.bin"}},
        {"MIME names as mail programs send them",
         "Subject: files\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
         "Content-Type: application/pdf\nContent-Disposition: attachment; filename*=utf-8''r%C3%A9sum%C3%A9.pdf\n\n"
         "x\n--b\nContent-Type: image/png\n\npng\n--b--\n",
         L"files",
         {L"résumé.pdf", L"part-1.png"}},
    };
    for (const LabelCase& row : cases) {
        SCOPED_TRACE(row.label);
        TempDir dir;
        WriteBytes(dir / L"input.uue", row.content);
        std::filesystem::create_directory(dir / L"out");
        const InputLabel label = input::ExtractInput(dir / L"input.uue", dir / L"out", {}).label;
        EXPECT_EQ(label.subject, row.subject) << Utf8(label.subject);
        EXPECT_EQ(label.attachments, row.attachments);
        EXPECT_EQ(label.more, row.more);
    }
}

// A row's target folder comes from another process's report: the shell is asked to open
// it only when it is a folder that exists, never a program or a file posing as one.
TEST(WindowActionsTest, OnlyAnExistingFolderIsOpened) {
    TempDir dir;
    WriteBytes(dir / L"program.exe", "MZ");
    const std::wstring refused[] = {dir / L"program.exe", dir / L"gone", L""};
    for (const std::wstring& path : refused) {
        SCOPED_TRACE(Utf8(path));
        const std::wstring reason = report_window::OpenFolder(nullptr, path);
        EXPECT_NE(reason.find(L"is no longer there"), std::wstring::npos) << Utf8(reason);
    }
    EXPECT_NE(report_window::OpenFile(nullptr, dir / L"report.log").find(L"There is no"), std::wstring::npos);
}

}  // namespace
}  // namespace tolvane::archiver
