#pragma once
// A serialized report cut into parts of one WM_COPYDATA message each, and put together
// again by the window. Each part carries its report's id, its index and the count of
// parts, so parts of reports sent at the same moment by several archivers may arrive
// interleaved, a part sent twice (a retry after a timeout) counts once, and a report
// whose every part arrived is handed on exactly once.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::archiver::report_window {

// COPYDATASTRUCT::dwData of a report part: anything else sent to the window is refused.
constexpr unsigned long kReportPartTag = 0x50525654;  // "TVRP"
// A part's bytes, header included. Far below what WM_COPYDATA takes on Windows; it keeps
// each message, and what a window that dies half-way has taken, small.
constexpr size_t kReportPartSize = 64 * 1024;

// A fresh id for one report: this process's id and the performance counter.
uint64_t NewReportId();
std::vector<std::string> SplitReport(std::string_view report, uint64_t id, size_t partSize = kReportPartSize);

// A report whose parts stop coming for this long is given up: its archiver died or gave up
// half-way (a live one sends its parts back to back, and gives up on a window after
// seconds), and what it sent would otherwise stay for the window's life.
constexpr uint64_t kPartsGiveUpMs = 5 * 60 * 1000;

class PartCollector {
public:
    // Milliseconds from any start, never going back (GetTickCount64 for the window).
    using Clock = std::function<uint64_t()>;
    explicit PartCollector(Clock clock = SystemMilliseconds);

    // The whole report when part completes one; empty otherwise (more parts to come, a
    // repeated part or report, or bytes that are no part). False in malformed when the
    // part was not well-formed. Drops the parts of reports given up.
    std::optional<std::string> Add(std::string_view part, bool* malformed = nullptr);

    static uint64_t SystemMilliseconds();

private:
    struct Pending {
        uint32_t count = 0;
        uint32_t received = 0;
        uint64_t lastPartMs = 0;
        std::vector<std::optional<std::string>> pieces;
    };
    void DropGivenUp(uint64_t now);

    Clock clock_;
    std::map<uint64_t, Pending> pending_;
    std::set<uint64_t> completed_;
};

}  // namespace tolvane::archiver::report_window
