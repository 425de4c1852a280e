// The per-user log of reports: appended whole, kept under its limit by moving the full
// log aside, never mixed when several archivers append at once.
#include "archiver/report_window/report_log.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace tolvane::archiver {
namespace {

using tolvane::testing::ReadBytes;
using tolvane::testing::ScopedEnv;
using tolvane::testing::TempDir;

const std::string kBom = "\xEF\xBB\xBF";

std::string Entry(int i) {
    return "report " + std::to_string(i) + " " + std::string(60, static_cast<char>('a' + i % 26));
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(ReportLogTest, TheLogIsMovedAsideBeforeItPassesItsLimit) {
    TempDir dir;
    const ScopedEnv appData(L"LOCALAPPDATA", dir.path());
    EXPECT_EQ(report_window::ReportLogPath(), dir / L"Tolvane\\report.log");
    constexpr uint64_t kLimit = 400;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(report_window::AppendToReportLog(Wide(Entry(i) + "\r\n"), kLimit));

    const std::string now = ReadBytes(report_window::ReportLogPath());
    const std::string before = ReadBytes(report_window::OldReportLogPath());
    EXPECT_LE(now.size(), kLimit);
    EXPECT_LE(before.size(), kLimit);
    EXPECT_EQ(now.rfind(kBom, 0), 0u);
    EXPECT_EQ(before.rfind(kBom, 0), 0u);
    // The latest reports, in order, none cut: the old log's then the log's.
    const std::string both = before.substr(kBom.size()) + now.substr(kBom.size());
    const size_t first = both.find("report ");
    ASSERT_NE(first, std::string::npos);
    const int oldest = std::stoi(both.substr(first + 7));
    std::string expected;
    for (int i = oldest; i < 20; ++i) expected += Entry(i) + "\r\n\r\n";
    EXPECT_EQ(both, expected);
    EXPECT_GE(20 - oldest, 4);
}

TEST(ReportLogTest, ArchiversAppendingAtOnceLoseAndMixNothing) {
    TempDir dir;
    const ScopedEnv appData(L"LOCALAPPDATA", dir.path());
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 25; ++i) report_window::AppendToReportLog(Wide(Entry(t * 100 + i) + "\r\n"));
        });
    for (std::thread& writer : writers) writer.join();
    const std::string log = ReadBytes(report_window::ReportLogPath());
    EXPECT_EQ(Count(log, kBom), 1u);
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < 25; ++i) EXPECT_EQ(Count(log, Entry(t * 100 + i) + "\r\n\r\n"), 1u) << t * 100 + i;
}

}  // namespace
}  // namespace tolvane::archiver
