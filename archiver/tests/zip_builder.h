#pragma once
// A tiny zip writer for tests: well-formed archives and, through the overrides, every
// kind of lie a hostile or damaged archive can tell.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::archiver::testing {

struct TestEntry {
    std::string name{};
    std::string data{};
    uint16_t method = 8;  // 0 stored, 8 deflated; others are written stored but labelled so
    uint16_t flags = 0;
    uint16_t versionMadeBy = 20;  // MS-DOS host
    uint32_t externalAttributes = 0;
    uint16_t dosTime = 0x6000;  // 12:00:00
    uint16_t dosDate = 0x5A21;  // 2025-01-01
    bool dataDescriptor = false;  // sizes and CRC after the data, zero in the local header
    bool zip64 = false;           // sizes and offset in a zip64 extra field
    std::string centralExtra{};     // extra field bytes for the central header

    // Lies, for hostile archives.
    std::optional<uint32_t> crc{};
    std::optional<uint64_t> declaredUncompressed{};
    std::optional<uint64_t> declaredCompressed{};
    std::optional<uint64_t> declaredOffset{};  // local header offset written in the directory
    std::optional<std::string> storedBytes{};  // the bytes written as the entry's data
    int shareLocalHeaderOf = -1;             // point at an earlier entry's local header, no data of its own
};

struct ZipLayout {
    std::string leadingJunk{};  // a self-extracting stub, not counted in the offsets
    std::string comment{};
    bool zip64End = false;    // write the zip64 end record and locator
    std::optional<uint64_t> declaredDirectoryOffset{};
    std::optional<uint64_t> declaredEntryCount{};
};

std::string BuildZip(const std::vector<TestEntry>& entries, const ZipLayout& layout = {});

// Raw deflate, as stored in a zip.
std::string Deflate(std::string_view data);
uint32_t Crc32(std::string_view data);

// Unix mode bits as external attributes with a Unix host, for links and files.
TestEntry UnixEntry(std::string name, std::string data, uint32_t mode);

}  // namespace tolvane::archiver::testing
