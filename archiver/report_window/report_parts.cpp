/*
 * Cuts a report into numbered parts and joins them again on the receiving side. SplitReport puts
 * the same 16-byte header before each slice; PartCollector files the slices by report id and
 * index, so their order of arrival does not matter, and hands on the joined bytes when the last
 * gap closes. Ids of finished reports are kept, so that late repeats are not taken for a new
 * report.
 */
#include "archiver/report_window/report_parts.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace tolvane::archiver::report_window {
namespace {

struct Header {
    uint64_t id;
    uint32_t index;
    uint32_t count;
};
// The bytes Put writes for a header: 8 + 4 + 4.
constexpr size_t kHeaderSize = 16;
// One report of a few hundred megabytes at most; more is not a report but an attack.
constexpr uint32_t kMaxParts = 4096;

void Put(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t Get(std::string_view in, size_t at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return value;
}

// A header that passes has index < count and count from 1 to kMaxParts; Add relies on this when it
// sizes and indexes pieces.
std::optional<Header> ReadHeader(std::string_view part) {
    if (part.size() < kHeaderSize) return std::nullopt;
    const Header header{Get(part, 0, 8), static_cast<uint32_t>(Get(part, 8, 4)),
                        static_cast<uint32_t>(Get(part, 12, 4))};
    if (header.count == 0 || header.count > kMaxParts || header.index >= header.count) return std::nullopt;
    return header;
}

}  // namespace

uint64_t NewReportId() {
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    return (static_cast<uint64_t>(::GetCurrentProcessId()) << 32) ^ static_cast<uint64_t>(counter.QuadPart);
}

std::vector<std::string> SplitReport(std::string_view report, uint64_t id, size_t partSize) {
    // partSize must be greater than kHeaderSize, or room would be zero or wrap round.
    const size_t room = partSize - kHeaderSize;
    // Rounded up: with 65520 bytes of room, 65521 bytes make two parts. An empty report still
    // makes one, so that something arrives.
    const size_t count = std::max<size_t>(1, (report.size() + room - 1) / room);
    std::vector<std::string> parts;
    for (size_t index = 0; index < count; ++index) {
        std::string part;
        Put(part, id, 8);
        Put(part, index, 4);
        Put(part, count, 4);
        part.append(report.substr(std::min(report.size(), index * room), room));
        parts.push_back(std::move(part));
    }
    return parts;
}

PartCollector::PartCollector(Clock clock) : clock_(std::move(clock)) {}

uint64_t PartCollector::SystemMilliseconds() { return ::GetTickCount64(); }

// Runs only from Add, so stale parts stay until the next part comes. The subtraction is unsigned
// and needs a clock that never goes back.
void PartCollector::DropGivenUp(uint64_t now) {
    std::erase_if(pending_, [now](const auto& item) { return now - item.second.lastPartMs >= kPartsGiveUpMs; });
}

std::optional<std::string> PartCollector::Add(std::string_view part, bool* malformed) {
    const uint64_t now = clock_();
    DropGivenUp(now);
    const std::optional<Header> header = ReadHeader(part);
    if (malformed) *malformed = !header;
    // A repeat of a finished report is not malformed: its sender still gets a yes and does not
    // send it elsewhere.
    if (!header || completed_.count(header->id)) return std::nullopt;
    Pending& pending = pending_[header->id];
    pending.lastPartMs = now;
    // ReadHeader lets no count of 0 through, so 0 marks an entry just made.
    if (pending.count == 0) {
        pending.count = header->count;
        pending.pieces.resize(header->count);
    }
    if (pending.count != header->count) {
        if (malformed) *malformed = true;
        return std::nullopt;
    }
    std::optional<std::string>& piece = pending.pieces[header->index];
    if (piece) return std::nullopt;
    piece = std::string(part.substr(kHeaderSize));
    if (++pending.received < pending.count) return std::nullopt;
    std::string whole;
    for (const std::optional<std::string>& each : pending.pieces) whole += *each;
    // The erase ends the life of what pending refers to; only header may be used after it.
    pending_.erase(header->id);
    completed_.insert(header->id);
    return whole;
}

}  // namespace tolvane::archiver::report_window
