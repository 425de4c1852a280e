/*
 * Builds a zip archive in memory as one byte string. BuildZip walks the entries once, growing two
 * strings side by side, the local headers with their data and the central directory, then joins
 * them and appends the end records. Numbers go in through Put, and zlib supplies the compression
 * and checksums. Offsets come from the length of the local part alone, so bytes put in front of
 * the archive shift the real positions but not the written ones.
 */
#include "archiver/tests/zip_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace tolvane::archiver::testing {
namespace {

// Little-endian: Put(out, 0x0001, 2) appends 01 00. Bits above the given width are dropped without
// an error, and bytes must not exceed 8, or the shift would be undefined.
void Put(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The result is 28 bytes: tag, length 24, then the sizes and the offset. BuildZip cuts it after
// the second size, so this order matters.
std::string Zip64Extra(uint64_t uncompressed, uint64_t compressed, uint64_t offset) {
    std::string extra;
    Put(extra, 0x0001, 2);
    Put(extra, 24, 2);
    Put(extra, uncompressed, 8);
    Put(extra, compressed, 8);
    Put(extra, offset, 8);
    return extra;
}

}  // namespace

uint32_t Crc32(std::string_view data) {
    return static_cast<uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string Deflate(std::string_view data) {
    z_stream stream{};
    // Negative window bits make zlib write raw deflate, without its own header and checksum.
    if (::deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound allows for the worst case, so a single deflate call with Z_FINISH can complete
    // the stream.
    std::string out(::deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = ::deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    ::deflateEnd(&stream);
    // Checked after deflateEnd, so that throwing does not leak the stream.
    if (status != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

TestEntry UnixEntry(std::string name, std::string data, uint32_t mode) {
    TestEntry entry;
    entry.name = std::move(name);
    entry.data = std::move(data);
    entry.method = 0;
    entry.versionMadeBy = (3 << 8) | 30;
    // The mode sits in the upper 16 bits: 0100755 becomes 0x81ED0000.
    entry.externalAttributes = mode << 16;
    return entry;
}

std::string BuildZip(const std::vector<TestEntry>& entries, const ZipLayout& layout) {
    std::string body;
    std::string directory;
    std::vector<uint64_t> offsets;
    for (const TestEntry& entry : entries) {
        // Bytes given outright win over the method, and a method other than 8 gets the data
        // uncompressed under its own label.
        const std::string payload = entry.storedBytes ? *entry.storedBytes
                                    : entry.method == 8 ? Deflate(entry.data)
                                                        : entry.data;
        const uint32_t crc = entry.crc.value_or(Crc32(entry.data));
        const uint64_t compressed = entry.declaredCompressed.value_or(payload.size());
        const uint64_t uncompressed = entry.declaredUncompressed.value_or(entry.data.size());
        const uint16_t flags = static_cast<uint16_t>(entry.flags | (entry.dataDescriptor ? 0x0008 : 0));

        uint64_t offset = body.size();
        // A sharing entry adds nothing to the local part. The index must name an earlier entry;
        // otherwise at() throws.
        if (entry.shareLocalHeaderOf >= 0) {
            offset = offsets.at(static_cast<size_t>(entry.shareLocalHeaderOf));
        } else {
            Put(body, 0x04034b50, 4);
            Put(body, entry.zip64 ? 45 : 20, 2);
            Put(body, flags, 2);
            Put(body, entry.method, 2);
            Put(body, entry.dosTime, 2);
            Put(body, entry.dosDate, 2);
            const bool blank = entry.dataDescriptor;
            Put(body, blank ? 0 : crc, 4);
            Put(body, blank ? 0 : entry.zip64 ? 0xFFFFFFFF : compressed, 4);
            Put(body, blank ? 0 : entry.zip64 ? 0xFFFFFFFF : uncompressed, 4);
            Put(body, entry.name.size(), 2);
            // Keeps tag, length and two sizes, 4 + 16 = 20 bytes; the length still says 24 until
            // its low byte, at index 2, is patched.
            const std::string localExtra = entry.zip64 ? Zip64Extra(uncompressed, compressed, 0).substr(0, 20) : "";
            std::string sizedExtra = localExtra;
            if (entry.zip64) {  // local zip64 field holds the two sizes only
                sizedExtra[2] = 16;
            }
            Put(body, sizedExtra.size(), 2);
            body += entry.name;
            body += sizedExtra;
            body += payload;
            if (entry.dataDescriptor) {
                Put(body, 0x08074b50, 4);
                Put(body, crc, 4);
                Put(body, compressed, entry.zip64 ? 8 : 4);
                Put(body, uncompressed, entry.zip64 ? 8 : 4);
            }
        }
        // Pushed for sharing entries too, which keeps indexes here equal to indexes in entries.
        offsets.push_back(offset);
        const uint64_t declaredOffset = entry.declaredOffset.value_or(offset);

        Put(directory, 0x02014b50, 4);
        Put(directory, entry.versionMadeBy, 2);
        Put(directory, entry.zip64 ? 45 : 20, 2);
        Put(directory, flags, 2);
        Put(directory, entry.method, 2);
        Put(directory, entry.dosTime, 2);
        Put(directory, entry.dosDate, 2);
        Put(directory, crc, 4);
        // All ones sends the reader to the zip64 extra field for the real value.
        Put(directory, entry.zip64 ? 0xFFFFFFFF : compressed, 4);
        Put(directory, entry.zip64 ? 0xFFFFFFFF : uncompressed, 4);
        Put(directory, entry.name.size(), 2);
        const std::string extra =
            (entry.zip64 ? Zip64Extra(uncompressed, compressed, declaredOffset) : std::string()) + entry.centralExtra;
        Put(directory, extra.size(), 2);
        Put(directory, 0, 2);  // comment
        Put(directory, 0, 2);  // disk
        Put(directory, 0, 2);  // internal attributes
        Put(directory, entry.externalAttributes, 4);
        Put(directory, entry.zip64 ? 0xFFFFFFFF : declaredOffset, 4);
        directory += entry.name;
        directory += extra;
    }

    std::string zip = layout.leadingJunk + body;
    const uint64_t directoryOffset = layout.declaredDirectoryOffset.value_or(body.size());
    const uint64_t count = layout.declaredEntryCount.value_or(entries.size());
    zip += directory;
    if (layout.zip64End) {
        const uint64_t recordOffset = body.size() + directory.size();
        Put(zip, 0x06064b50, 4);
        // The record's length without its signature and this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        Put(zip, 44, 8);
        Put(zip, 45, 2);
        Put(zip, 45, 2);
        Put(zip, 0, 4);
        Put(zip, 0, 4);
        Put(zip, count, 8);
        Put(zip, count, 8);
        Put(zip, directory.size(), 8);
        Put(zip, directoryOffset, 8);
        Put(zip, 0x07064b50, 4);
        Put(zip, 0, 4);
        Put(zip, recordOffset, 8);
        Put(zip, 1, 4);
    }
    Put(zip, 0x06054b50, 4);
    Put(zip, 0, 2);
    Put(zip, 0, 2);
    // Without zip64 records the count is cut to 16 bits, so 65536 would be written as 0.
    Put(zip, layout.zip64End ? 0xFFFF : count, 2);
    Put(zip, layout.zip64End ? 0xFFFF : count, 2);
    Put(zip, layout.zip64End ? 0xFFFFFFFF : directory.size(), 4);
    Put(zip, layout.zip64End ? 0xFFFFFFFF : directoryOffset, 4);
    Put(zip, layout.comment.size(), 2);
    zip += layout.comment;
    return zip;
}

}  // namespace tolvane::archiver::testing
