// encodings_bench PARTS INDEX: times the decoding core, one thread, over yEnc parts held in
// memory (PARTS, their places in INDEX: one "offset size" line each), every part's body
// decoded up to its =yend line with its CRC-32, and the CRC checked against the part's
// pcrc32; then each vector level alone, CRC-32's two kernels, and base64 on 76-character
// lines. Prints one line per figure; bench/encodings-bench.sh runs it beside sabyenc.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "archiver/encodings/base64_decoder.h"
#include "archiver/encodings/crc32.h"
#include "archiver/encodings/yenc_decoder.h"

namespace {

using namespace tolvane::archiver::encodings;
using Clock = std::chrono::steady_clock;

struct Part {
    size_t offset, size;
};

std::vector<uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A part as a post carries it: two header lines, the body, the =yend line with pcrc32.
struct Result {
    uint64_t input = 0, output = 0;
    size_t good = 0;
};

Result DecodeParts(const std::vector<uint8_t>& file, const std::vector<Part>& parts, SimdLevel level,
                   std::vector<uint8_t>& out) {
    Result result;
    YencDecoder decoder({.undoDotStuffing = false, .crc = true, .simd = level});
    for (const Part& part : parts) {
        const uint8_t* p = file.data() + part.offset;
        const uint8_t* end = p + part.size;
        for (int line = 0; line < 2; ++line) p = static_cast<const uint8_t*>(std::memchr(p, '\n', end - p)) + 1;
        decoder.StartPart();
        const auto r = decoder.Decode({p, static_cast<size_t>(end - p)}, out.data());
        const char* tail = reinterpret_cast<const char*>(p + r.consumed);
        const char* crcAt = std::strstr(tail, "pcrc32=");
        const uint32_t expected = crcAt ? static_cast<uint32_t>(std::strtoul(crcAt + 7, nullptr, 16)) : 0;
        result.good += r.stop == YencStop::Keyword && decoder.crc() == expected;
        result.input += part.size;
        result.output += r.produced;
    }
    return result;
}

void TimeYenc(const std::vector<uint8_t>& file, const std::vector<Part>& parts, SimdLevel level, const char* label) {
    std::vector<uint8_t> out(1 << 21);
    double best = 1e30;
    Result result;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        result = DecodeParts(file, parts, level, out);
        best = std::min(best, Seconds(start));
    }
    std::printf("%s %s %.2f GB/s in, %.2f GB/s out, %zu of %zu parts' CRCs held\n", label, SimdName(level),
                result.input / best / 1e9, result.output / best / 1e9, result.good, parts.size());
}

void TimeCrc() {
    std::vector<uint8_t> data(1 << 20);
    std::mt19937 random(1);
    for (auto& b : data) b = static_cast<uint8_t>(random());
    for (const Crc32Kernel kernel : {Crc32Kernel::Tables, Crc32Kernel::Folding}) {
        if (!Crc32KernelUsable(kernel)) continue;
        double best = 1e30;
        uint32_t crc = 0;
        for (int round = 0; round < 5; ++round) {
            const auto start = Clock::now();
            for (int k = 0; k < 256; ++k) crc = Crc32With(kernel, crc, data);
            best = std::min(best, Seconds(start));
        }
        std::printf("crc32 %s %.2f GB/s (%08x)\n", kernel == Crc32Kernel::Tables ? "slice-by-16" : "folding",
                    256.0 * data.size() / best / 1e9, crc);
    }
}

// What reading the parts alone costs: CRC-32 over all of them, from memory rather than a
// cache, the floor no decoder of these parts goes under.
void TimeMemory(const std::vector<uint8_t>& file) {
    double best = 1e30;
    uint32_t crc = 0;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        crc = Crc32(0, file);
        best = std::min(best, Seconds(start));
    }
    std::printf("crc32 over the parts, from memory %.2f GB/s (%08x)\n", file.size() / best / 1e9, crc);
}

void TimeBase64() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 random(2);
    std::string text;
    const size_t lines = (256u << 20) / 78;
    text.reserve(lines * 78);
    for (size_t line = 0; line < lines; ++line) {
        for (int k = 0; k < 76; ++k) text += alphabet[random() & 63];
        text += "\r\n";
    }
    std::vector<uint8_t> out(Base64Decoder::MaxOutput(text.size()));
    for (const SimdLevel level : AvailableSimd()) {
        double best = 1e30;
        size_t produced = 0;
        for (int round = 0; round < 3; ++round) {
            Base64Decoder decoder(level);
            const auto start = Clock::now();
            produced = decoder.Decode({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, out.data());
            best = std::min(best, Seconds(start));
        }
        std::printf("base64 %s %.2f GB/s in (%zu bytes out)\n", SimdName(level), text.size() / best / 1e9, produced);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: encodings_bench PARTS INDEX\n");
        return 2;
    }
    const std::vector<uint8_t> file = ReadFile(argv[1]);
    std::vector<Part> parts;
    std::ifstream index(argv[2]);
    for (Part part; index >> part.offset >> part.size;) parts.push_back(part);
    std::printf("parts %zu, %.3f GiB\n", parts.size(), file.size() / double(1 << 30));
    TimeYenc(file, parts, BestSimd(), "yenc+crc best");
    for (const SimdLevel level : AvailableSimd()) TimeYenc(file, parts, level, "yenc+crc");
    TimeCrc();
    TimeMemory(file);
    TimeBase64();
    return 0;
}
